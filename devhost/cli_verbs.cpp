/*
 * Holds the command line's one table of verbs, in the order help lists them, and the lookup the
 * session uses to turn a typed word into a row. Each row gives the name, the range of argument
 * counts, whether the host runs a frame afterwards, the usage and summary text, and the CliSession
 * member that handles it. Quit alone has no handler. find_cli_verb scans the table from the top
 * and maps "exit" to "quit" before the scan. A new command is a new row plus a CliSession method
 * taking a const CliCommand&.
 */
#include "devhost/cli_verbs.h"

#include "devhost/cli_session.h"

namespace kelvane::devhost {

// The table is a function-local static constexpr array, so it exists for the whole program. The
// returned span, and the row pointers find_cli_verb hands out, never dangle.
std::span<const CliVerb> cli_verbs() {
    // The flag text is named once so load-state's row can point at it. It is a pointer to a string
    // literal, so it stays valid after the call returns.
    static constexpr const char* kAsIs = "--as-is";
    using S = CliSession;
    // Row fields in order: name, minimum and maximum argument count (-1 means no upper bound, as
    // drop and echo use), advances_frame, usage, summary and handler. Only load-state sets the
    // trailing last_as_written and as_written_flag. Example: "key ctrl+s PANEL" passes with 2
    // arguments because key allows 1 to 2. Names must differ, since the lookup returns the first
    // match and a later duplicate row would never be reached.
    static constexpr CliVerb kVerbs[] = {
        {"help", 0, 0, false, "help", "list the commands", &S::print_help},
        {"plugins", 0, 0, false, "plugins", "list the loaded plug-ins", &S::list_plugins},
        {"commands", 0, 0, false, "commands", "list the registered commands and their keys", &S::list_commands},
        {"run", 1, 1, true, "run COMMAND-ID", "run a host command", &S::run_host_command},
        {"key", 1, 2, true, "key CHORD [PANEL]", "press a key chord (on a panel: its key handler first)",
         &S::press_key},
        {"open", 1, 1, true, "open PLUGIN", "ask the plug-in for its panel", &S::open_panel},
        {"panels", 0, 0, false, "panels", "list panels and dialogs", &S::list_panels},
        {"tree", 0, 2, false, "tree [PANEL | dialog ID]", "print a panel's widget tree (all when none given)",
         &S::print_tree},
        {"click", 1, 1, true, "click TARGET", "click a button, clickable box or checkbox", &S::click},
        {"type", 2, 2, true, "type TARGET TEXT", "type text into an input (appends)", &S::type_text},
        {"replace", 2, 2, true, "replace TARGET TEXT", "replace an input's text", &S::replace_text},
        {"select", 2, 2, true, "select TARGET INDEX", "select a list row or dropdown item", &S::select_row},
        {"activate", 2, 2, true, "activate TARGET INDEX", "activate a list row (Enter, double click)",
         &S::activate_row},
        {"toggle", 1, 1, true, "toggle TARGET", "toggle a checkbox", &S::toggle},
        {"slide", 2, 2, true, "slide TARGET VALUE", "move a slider", &S::slide},
        {"focus", 1, 1, true, "focus TARGET", "give a widget the keyboard focus", &S::focus},
        {"close", 1, 2, true, "close PANEL | close dialog ID", "close a panel or dialog as the user does", &S::close},
        {"drop", 2, -1, true, "drop PANEL PATH...", "drop files on a panel", &S::drop_files},
        {"canvas", 2, 2, false, "canvas TARGET FILE.png", "draw a canvas now and save it as PNG", &S::save_canvas},
        {"pane-add", 2, 4, false, "pane-add WIDTH HEIGHT [CELL-W CELL-H]",
         "add a terminal pane showing a sample session", &S::add_pane},
        {"pane-picture", 3, 3, false, "pane-picture PANE LAYER FILE.png", "show a PNG of the pane's size on a layer",
         &S::set_pane_picture},
        {"pane-focus", 1, 1, true, "pane-focus PANE", "give a terminal pane the keyboard focus", &S::focus_pane},
        {"pane-close", 1, 1, true, "pane-close PANE", "close a terminal pane as the user does", &S::close_pane},
        {"pane-time", 1, 1, false, "pane-time SECONDS | clock",
         "fix the effects' time, or let it follow the host clock", &S::set_pane_time},
        {"pane", 2, 3, false, "pane PANE FILE.png [LAYER]",
         "render a pane (or one layer) with its effects, save as PNG", &S::save_pane},
        {"effects", 0, 0, false, "effects", "list the terminal panes and the effects attached to them",
         &S::list_effects},
        {"attach", 3, 3, true, "attach EFFECT PANE LAYER", "attach an effect (id or name) as its plug-in would",
         &S::attach_effect},
        {"detach", 3, 3, true, "detach EFFECT PANE LAYER", "detach an effect as its plug-in would", &S::detach_effect},
        {"windows", 0, 0, false, "windows", "list the tool windows with their rows", &S::list_windows},
        {"window-slide", 3, 3, true, "window-slide WINDOW KEY VALUE", "move a tool window's slider", &S::slide_window},
        {"window-close", 1, 1, true, "window-close WINDOW", "close a tool window as the user does", &S::close_window},
        {"clipboard", 0, 1, true, "clipboard [TEXT]", "set the clipboard (print it when no text)", &S::set_clipboard},
        {"log", 0, 0, false, "log", "print the log", &S::print_log},
        {"notifications", 0, 0, false, "notifications", "print the notifications shown", &S::print_notifications},
        {"urls", 0, 0, false, "urls", "print the addresses the plug-ins opened", &S::list_urls},
        {"event", 1, 2, true, "event NAME [PAYLOAD]", "fire a host event (e.g. theme.changed)", &S::fire_event},
        {"frames", 1, 1, false, "frames N", "run N frames", &S::run_frames_command},
        {"wait", 1, 2, false, "wait TEXT [SECONDS]",
         "run frames until a shown panel or dialog tree holds TEXT (10 s unless given)", &S::wait_shown},
        {"wait-log", 1, 2, false, "wait-log TEXT [SECONDS]",
         "run frames until a log line or notification holds TEXT (10 s unless given)", &S::wait_logged},
        {"wait-gone", 1, 2, false, "wait-gone TEXT [SECONDS]",
         "run frames until no shown panel or dialog tree holds TEXT (10 s unless given)", &S::wait_gone},
        {"frame-stats", 0, 0, false, "frame-stats",
         "print how long frames took since the last frame-stats (count, median, p99, max)", &S::print_frame_stats},
        {"echo", 0, -1, false, "echo [TEXT...]", "print the words (a marker for programs driving the host)",
         &S::echo_words},
        {"streams", 0, 0, false, "streams", "list the audio streams: owner, state, position, what is buffered",
         &S::list_streams},
        {"wav", 2, 2, false, "wav STREAM FILE.wav", "save what an audio stream has played as a WAV file", &S::save_wav},
        {"save-state", 2, 2, false, "save-state PLUGIN PANE", "print the plug-in's saved state for a pane",
         &S::save_state},
        {"load-state", 2, 3, true, "load-state PLUGIN PANE [JSON | --as-is TEXT]",
         "hand a state back: JSON as save-state printed it, any text as it is, else the last one saved", &S::load_state,
         true, kAsIs},
        {"config", 1, 1, false, "config PLUGIN", "print a configuration section", &S::print_config},
        {"faults", 0, 0, false, "faults", "print the plug-in faults the host caught", &S::list_faults},
        {"dump", 0, 0, false, "dump", "print what each of the host's services holds", &S::dump_services},
        {"capture", 0, 1, false, "capture [SOURCE]", "set what the audio capture hears (silence, sine[:HZ[:AMP]])",
         &S::set_capture},
        {"reset-context", 0, 0, true, "reset-context", "replace the GL context (panels' reset handlers run)",
         &S::reset_context},
        {"quit", 0, 0, false, "quit", "shut the plug-ins down and leave", nullptr},
    };
    // The array converts to a span covering every row.
    return kVerbs;
}

// A linear scan; the result points into the static table, or is null.
const CliVerb* find_cli_verb(std::string_view name) {
    // "exit" has no row of its own. Rewriting it before the scan sends it to quit's row, and help
    // never lists it.
    if (name == "exit") name = "quit";
    for (const CliVerb& v : cli_verbs()) {
        // A string_view compared with a C string checks the exact characters, case included.
        if (name == v.name) return &v;
    }
    // Unknown words, the empty word among them, give null, which the caller must check for.
    return nullptr;
}

}  // namespace kelvane::devhost
