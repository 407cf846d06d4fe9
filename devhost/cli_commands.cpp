/*
 * Turns a typed line into a CliCommand and writes the command help from one table, kVerbs.
 * split_words breaks the line into words, honouring double quotes, escapes inside them and a
 * trailing '#' comment; parse_command_line looks the first word up with find_verb and checks the
 * argument count against that row's bounds. command_help writes the same rows, in table order, as
 * aligned usage and summary columns.
 */
#include "devhost/cli_commands.h"

#include "devhost/text_quote.h"

namespace kelvane::devhost {
namespace {

// One row of kVerbs: min_args and max_args bound the words after the verb, and advances_frame is
// copied into each CliCommand built from the row.
struct Verb {
    const char* name;
    int min_args;
    int max_args;  // -1: any number
    bool advances_frame;
    const char* usage;
    const char* summary;
};

// Row order is both the order of the help text and the search order of find_verb; usage is what a
// wrong argument count reports, e.g. "key" with three words after it gives "usage: key CHORD
// [PANEL]".
constexpr Verb kVerbs[] = {
    {"help", 0, 0, false, "help", "list the commands"},
    {"plugins", 0, 0, false, "plugins", "list the loaded plug-ins"},
    {"commands", 0, 0, false, "commands", "list the registered commands and their keys"},
    {"run", 1, 1, true, "run COMMAND-ID", "run a host command"},
    {"key", 1, 2, true, "key CHORD [PANEL]", "press a key chord (on a panel: its key handler first)"},
    {"open", 1, 1, true, "open PLUGIN", "ask the plug-in for its panel"},
    {"panels", 0, 0, false, "panels", "list panels and dialogs"},
    {"tree", 0, 2, false, "tree [PANEL | dialog ID]", "print a panel's widget tree (all when none given)"},
    {"click", 1, 1, true, "click TARGET", "click a button, clickable box or checkbox"},
    {"type", 2, 2, true, "type TARGET TEXT", "type text into an input (appends)"},
    {"replace", 2, 2, true, "replace TARGET TEXT", "replace an input's text"},
    {"select", 2, 2, true, "select TARGET INDEX", "select a list row or dropdown item"},
    {"activate", 2, 2, true, "activate TARGET INDEX", "activate a list row (Enter, double click)"},
    {"toggle", 1, 1, true, "toggle TARGET", "toggle a checkbox"},
    {"slide", 2, 2, true, "slide TARGET VALUE", "move a slider"},
    {"focus", 1, 1, true, "focus TARGET", "give a widget the keyboard focus"},
    {"close", 1, 2, true, "close PANEL | close dialog ID", "close a panel or dialog as the user does"},
    {"drop", 2, -1, true, "drop PANEL PATH...", "drop files on a panel"},
    {"canvas", 2, 2, false, "canvas TARGET FILE.png", "draw a canvas now and save it as PNG"},
    {"pane-add", 2, 4, false, "pane-add WIDTH HEIGHT [CELL-W CELL-H]", "add a terminal pane showing a sample session"},
    {"pane-picture", 3, 3, false, "pane-picture PANE LAYER FILE.png", "show a PNG of the pane's size on a layer"},
    {"pane-focus", 1, 1, true, "pane-focus PANE", "give a terminal pane the keyboard focus"},
    {"pane-close", 1, 1, true, "pane-close PANE", "close a terminal pane as the user does"},
    {"pane-time", 1, 1, false, "pane-time SECONDS | clock", "fix the effects' time, or let it follow the host clock"},
    {"pane", 2, 3, false, "pane PANE FILE.png [LAYER]", "render a pane (or one layer) with its effects, save as PNG"},
    {"effects", 0, 0, false, "effects", "list the terminal panes and the effects attached to them"},
    {"attach", 3, 3, true, "attach EFFECT PANE LAYER", "attach an effect (id or name) as its plug-in would"},
    {"detach", 3, 3, true, "detach EFFECT PANE LAYER", "detach an effect as its plug-in would"},
    {"windows", 0, 0, false, "windows", "list the tool windows with their rows"},
    {"window-slide", 3, 3, true, "window-slide WINDOW KEY VALUE", "move a tool window's slider"},
    {"window-close", 1, 1, true, "window-close WINDOW", "close a tool window as the user does"},
    {"clipboard", 0, 1, true, "clipboard [TEXT]", "set the clipboard (print it when no text)"},
    {"log", 0, 0, false, "log", "print the log"},
    {"notifications", 0, 0, false, "notifications", "print the notifications shown"},
    {"urls", 0, 0, false, "urls", "print the addresses the plug-ins opened"},
    {"event", 1, 2, true, "event NAME [PAYLOAD]", "fire a host event (e.g. theme.changed)"},
    {"frames", 1, 1, false, "frames N", "run N frames"},
    {"wait", 1, 2, false, "wait TEXT [SECONDS]",
     "run frames until a shown panel or dialog tree holds TEXT (10 s unless given)"},
    {"wait-log", 1, 2, false, "wait-log TEXT [SECONDS]",
     "run frames until a log line or notification holds TEXT (10 s unless given)"},
    {"wait-gone", 1, 2, false, "wait-gone TEXT [SECONDS]",
     "run frames until no shown panel or dialog tree holds TEXT (10 s unless given)"},
    {"frame-stats", 0, 0, false, "frame-stats",
     "print how long frames took since the last frame-stats (count, median, p99, max)"},
    {"echo", 0, -1, false, "echo [TEXT...]", "print the words (a marker for programs driving the host)"},
    {"streams", 0, 0, false, "streams", "list the audio streams: owner, state, position, what is buffered"},
    {"wav", 2, 2, false, "wav STREAM FILE.wav", "save what an audio stream has played as a WAV file"},
    {"save-state", 2, 2, false, "save-state PLUGIN PANE", "print the plug-in's saved state for a pane"},
    {"load-state", 2, 3, true, "load-state PLUGIN PANE [JSON]", "hand a state back (the last saved one by default)"},
    {"config", 1, 1, false, "config PLUGIN", "print a configuration section"},
    {"faults", 0, 0, false, "faults", "print the plug-in faults the host caught"},
    {"dump", 0, 0, false, "dump", "print what each of the host's services holds"},
    {"capture", 0, 1, false, "capture [SOURCE]", "set what the audio capture hears (silence, sine[:HZ[:AMP]])"},
    {"reset-context", 0, 0, true, "reset-context", "replace the GL context (panels' reset handlers run)"},
    {"quit", 0, 0, false, "quit", "shut the plug-ins down and leave"},
};

// A linear search; "exit" is tried only after no row matched, then resolved through quit's row,
// which exists, so the recursion is one level deep.
const Verb* find_verb(std::string_view name) {
    for (const Verb& v : kVerbs) {
        if (name == v.name) return &v;
    }
    if (name == "exit") return find_verb("quit");
    return nullptr;
}

// Counting '\r' as blank keeps a line ending in "\r\n" from leaving a stray carriage return in its
// last word.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits into words; false with a reason on an unterminated quote or escape.
// A '#' that starts a word and is followed by a blank starts a comment that
// runs to the end of the line ("tree   # all panels"); "#12" is a widget
// handle and a '#' inside quotes is text.
bool split_words(std::string_view line, std::vector<std::string>& words, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        // Only a lone '#' followed by a blank starts a comment here; "#" as the line's last
        // character becomes a word, which parse_command_line drops if it comes first.
        if (line[i] == '#' && i + 1 < line.size() && is_blank(line[i + 1])) break;
        std::string word;
        while (i < line.size() && !is_blank(line[i])) {
            char c = line[i++];
            // A quote may open in mid-word and the word goes on after it closes, so a"b c"d reads
            // as the one word "ab cd"; backslashes outside quotes are kept as they are.
            if (c != '"') {
                word += c;
                continue;
            }
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q != '\\') {
                    word += q;
                    continue;
                }
                // A backslash as the line's last character leaves closed false, so it is reported
                // as an unterminated quote.
                if (i >= line.size()) break;
                char e = line[i++];
                word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            if (!closed) {
                error = "unterminated quote";
                return false;
            }
        }
        words.push_back(std::move(word));
    }
    return true;
}

}  // namespace

// Gives a command, or an error; a blank or comment-only line gives neither.
ParsedLine parse_command_line(std::string_view line) {
    std::vector<std::string> words;
    std::string error;
    if (!split_words(line, words, error)) return {std::nullopt, error};
    // A first word starting with '#' makes the whole line a comment, "#12 ..." included; an empty
    // quoted first word reads its terminating '\0' and fails as an unknown command.
    if (words.empty() || words[0][0] == '#') return {};
    const Verb* v = find_verb(words[0]);
    if (!v) return {std::nullopt, "unknown command " + quote_text(words[0]) + " (try: help)"};
    // n counts the words after the verb: "drop P a b" gives 3, allowed because max_args is -1.
    int n = static_cast<int>(words.size()) - 1;
    if (n < v->min_args || (v->max_args >= 0 && n > v->max_args)) {
        return {std::nullopt, std::string("usage: ") + v->usage};
    }
    // The verb stored is the row's name, so "exit" arrives as "quit".
    CliCommand cmd{v->name, std::vector<std::string>(words.begin() + 1, words.end()), v->advances_frame};
    return {cmd, {}};
}

std::string command_help() {
    constexpr size_t kColumn = 32;
    std::string out;
    for (const Verb& v : kVerbs) {
        std::string usage = v.usage;
        // A usage too long for its column gets a line of its own.
        if (usage.size() > kColumn) usage += "\n  " + std::string(kColumn, ' ');
        else usage.resize(kColumn, ' ');
        // Every summary starts at column 35 (two spaces, 32 for the usage, one space); a
        // 37-character usage such as pane-add's is followed by a line break and 34 spaces, so its
        // summary lines up too.
        out += "  " + usage + " " + v.summary + "\n";
    }
    return out;
}

}  // namespace kelvane::devhost
