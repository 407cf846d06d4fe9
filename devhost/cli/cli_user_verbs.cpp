// The commands for what a person does: panels, dialogs, widgets, keys, tool
// windows, dropped files, the clipboard and host events.
#include "devhost/cli/cli_user_verbs.h"

#include "devhost/base/key_chord.h"
#include "devhost/base/plugin.h"
#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_argument_reader.h"
#include "devhost/cli/cli_output.h"
#include "devhost/cli/cli_user_verb_list.h"
#include "devhost/core/plugin_calls.h"
#include "devhost/core/screen.h"
#include "devhost/services/command_registry.h"
#include "devhost/services/desktop.h"
#include "devhost/services/panel_registry.h"
#include "devhost/services/tool_windows.h"
#include "devhost/user/tree_dump.h"
#include "platform/file_access.h"

namespace kelvane::devhost {

// Pairs each user command's name with the member function that handles it. The array is static, so
// the span returned stays valid for the program's life.
std::span<const CliVerbRow<CliUserVerbs>> CliUserVerbs::table() {
    using S = CliUserVerbs;
    static constexpr CliVerbRow<S> kRows[] = {
        {"run", &S::run_host_command},
        {"key", &S::press_key},
        {"open", &S::open_panel},
        {"tree", &S::print_tree},
        {"click", &S::click},
        {"type", &S::type_text},
        {"replace", &S::replace_text},
        {"select", &S::select_row},
        {"activate", &S::activate_row},
        {"toggle", &S::toggle},
        {"slide", &S::slide},
        {"focus", &S::focus},
        {"close", &S::close},
        {"drop", &S::drop_files},
        {"windows", &S::list_windows},
        {"window-slide", &S::slide_window},
        {"window-close", &S::close_window},
        {"clipboard", &S::set_clipboard},
        {"event", &S::fire_event},
    };
    // Checked at compile time against kUserVerbs, the list that line parsing and --help use. The
    // build stops when rows_follow finds the two tables out of step, so a command added to one
    // goes into the other at the same place.
    static_assert(rows_follow(kRows, kUserVerbs));
    return kRows;
}

// Turns an action's result into output. A failed action prints its error as a failure and gives
// false. A successful one prints its note, when it has one, and gives true.
bool CliUserVerbs::report(const ActionResult& r) {
    if (!r) {
        output_.fail(r.error);
        return false;
    }
    if (!r.note.empty()) output_.say(r.note);
    return true;
}

// The id is looked up in the registry first, so an unknown one fails with a pointer to the
// commands listing instead of reaching calls_.
void CliUserVerbs::run_host_command(const CliCommand& c) {
    if (!commands_.find(c.args[0])) return output_.fail("no command " + quote_text(c.args[0]) + " (see: commands)");
    calls_.run_command(c.args[0]);
}

// When args_.target gives no value for the TARGET, the click is not attempted.
void CliUserVerbs::click(const CliCommand& c) {
    if (auto t = args_.target(c.args[0])) report(user_.click(*t));
}

void CliUserVerbs::type_text(const CliCommand& c) {
    if (auto t = args_.target(c.args[0])) report(user_.type_text(*t, c.args[1]));
}

void CliUserVerbs::replace_text(const CliCommand& c) {
    if (auto t = args_.target(c.args[0])) report(user_.replace_text(*t, c.args[1]));
}

void CliUserVerbs::select_row(const CliCommand& c) {
    // INDEX is read only when the target resolved, so a bad target does not also bring a complaint
    // about the index.
    auto t = args_.target(c.args[0]);
    auto i = t ? args_.number(c.args[1], "INDEX") : std::nullopt;
    if (t && i) report(user_.select(*t, *i));
}

void CliUserVerbs::activate_row(const CliCommand& c) {
    auto t = args_.target(c.args[0]);
    auto i = t ? args_.number(c.args[1], "INDEX") : std::nullopt;
    if (t && i) report(user_.activate(*t, *i));
}

void CliUserVerbs::toggle(const CliCommand& c) {
    if (auto t = args_.target(c.args[0])) report(user_.toggle(*t));
}

void CliUserVerbs::slide(const CliCommand& c) {
    // Unlike select and activate, the value is read before the target, so a value that cannot be
    // read ends the command before any target lookup.
    if (auto value = args_.slider_value(c.args[1])) {
        if (auto t = args_.target(c.args[0])) report(user_.slide(*t, *value));
    }
}

void CliUserVerbs::focus(const CliCommand& c) {
    if (auto t = args_.target(c.args[0])) report(user_.focus(*t));
}

// Each window gets one line with its id, its quoted title and its state: open and shown gives
// shown, open but hidden gives not shown, and not open gives closed. Its describe rows follow,
// indented by two spaces. For example, an open, hidden window 3 gives a line that starts with
// window 3 and ends in not shown.
void CliUserVerbs::list_windows(const CliCommand&) {
    ToolWindows& windows = windows_;
    std::vector<std::string> lines;
    for (const ToolWindow* w : windows.windows()) {
        lines.push_back("window " + std::to_string(w->id) + " " + quote_text(w->title) +
                        (w->open ? (w->shown ? " shown" : " not shown") : " closed"));
        for (const std::string& row : windows.describe(w->id)) lines.push_back("  " + row);
    }
    output_.listing(lines, "tool windows");
}

void CliUserVerbs::slide_window(const CliCommand& c) {
    // The slider value is read only after the window id parsed. KEY goes to move_slider as typed,
    // and a false return prints the error that move_slider filled in.
    auto id = args_.number(c.args[0], "WINDOW");
    auto value = id ? args_.slider_value(c.args[2]) : std::nullopt;
    std::string error;
    if (value && !windows_.move_slider(*id, c.args[1], *value, &error)) output_.fail(error);
}

void CliUserVerbs::close_window(const CliCommand& c) {
    std::string error;
    auto id = args_.number(c.args[0], "WINDOW");
    if (id && !windows_.close_by_user(*id, &error)) output_.fail(error);
}

// With text, the clipboard is set and nothing is printed. Without text, the current clipboard text
// is printed quoted, or a placeholder when the clipboard holds none.
void CliUserVerbs::set_clipboard(const CliCommand& c) {
    if (!c.args.empty()) return desktop_.set_clipboard(c.args[0]);
    const auto& clip = desktop_.clipboard();
    output_.say(clip ? quote_text(*clip) : std::string("(no clipboard text)"));
}

void CliUserVerbs::fire_event(const CliCommand& c) {
    // A missing PAYLOAD is handed over as an empty string. The count is printed even when it is
    // zero, so an event that reached nobody still shows.
    int n = calls_.fire_event(c.args[0], c.args.size() > 1 ? c.args[1] : std::string());
    output_.say("event " + c.args[0] + " reached " + std::to_string(n) + " subscriber(s)");
}

void CliUserVerbs::open_panel(const CliCommand& c) {
    Plugin* p = args_.running_plugin_named(c.args[0]);
    if (!p) return;
    // create_panel gives an empty optional when the plug-in has no create_panel entry. A value
    // means the entry was called, and any value other than 0 is reported as a failure together
    // with that value.
    const auto r = calls_.create_panel(*p);
    if (r) {
        if (*r != 0) output_.fail(p->name() + ": create_panel returned " + std::to_string(*r));
        return;
    }
    // A plug-in without a create_panel entry makes its panels itself (at
    // start, or from one of its commands): say what is there instead.
    std::string open;
    // Collects the ids of this plug-in's open panels, joined by commas. For example, panels 2 and
    // 5 give "2, 5".
    for (const Panel* panel : screen_.panels().panels()) {
        if (panel->owner == p && panel->open) open += (open.empty() ? "" : ", ") + std::to_string(panel->id);
    }
    const std::string what = p->name() + " opens its panels itself (it has no create_panel entry)";
    if (open.empty()) return output_.fail(what + " and has none open (see: commands)");
    output_.say(what + "; open: panel " + open + " (see: panels)");
}

void CliUserVerbs::drop_files(const CliCommand& c) {
    const auto panel = args_.number(c.args[0], "PANEL");
    if (!panel) return;
    const std::vector<std::string> paths(c.args.begin() + 1, c.args.end());
    // Only what exists can be dragged onto a panel.
    for (const std::string& path : paths) {
        if (!platform::file_status(path))
            return output_.fail("cannot drop " + quote_text(path) + ": no such file or folder");
    }
    report(user_.drop_files(*panel, paths));
}

void CliUserVerbs::print_tree(const CliCommand& c) {
    const auto& a = c.args;
    // With no argument, every open panel is dumped, then every dialog that is both open and shown.
    // When there is neither, a note says so instead of printing nothing.
    if (a.empty()) {
        bool any = false;
        for (const Panel* p : screen_.panels().panels()) {
            if (!p->open) continue;
            output_.out() << dump_panel(screen_, canvases_, p->id);
            any = true;
        }
        for (const Dialog* d : screen_.panels().dialogs()) {
            if (!d->open || !d->shown) continue;
            output_.out() << dump_dialog(screen_, canvases_, d->id);
            any = true;
        }
        if (!any) output_.say("(no open panel or dialog)");
        return;
    }
    // For tree dialog ID, the dialog's existence is checked before it is dumped, so an unknown id
    // fails with a message instead of a dump.
    if (a[0] == "dialog") {
        if (a.size() < 2) return output_.fail("usage: tree dialog ID");
        if (auto id = args_.number(a[1], "ID")) {
            if (!screen_.panels().dialog(*id)) return output_.fail("no dialog " + a[1]);
            output_.out() << dump_dialog(screen_, canvases_, *id);
        }
        return;
    }
    // Any other form takes exactly one PANEL number.
    if (a.size() > 1) return output_.fail("usage: tree [PANEL | dialog ID]");
    if (auto id = args_.number(a[0], "PANEL")) {
        if (!screen_.panels().panel(*id)) return output_.fail("no panel " + a[0]);
        output_.out() << dump_panel(screen_, canvases_, *id);
    }
}

void CliUserVerbs::close(const CliCommand& c) {
    const auto& a = c.args;
    // The literal first word dialog tells close dialog ID apart from close PANEL. A PANEL must
    // stand alone.
    if (a[0] == "dialog") {
        if (a.size() < 2) return output_.fail("usage: close dialog ID");
        if (auto id = args_.number(a[1], "ID")) report(user_.close_dialog(*id));
        return;
    }
    if (a.size() > 1) return output_.fail("usage: close PANEL | close dialog ID");
    if (auto id = args_.number(a[0], "PANEL")) report(user_.close_panel(*id));
}

void CliUserVerbs::press_key(const CliCommand& c) {
    const auto& a = c.args;
    // The chord is only checked here. The text as typed, not the parsed chord, is what goes on.
    // With a PANEL, it goes to that panel. Without one, calls_.press_chord looks for a command
    // bound to it and gives false when there is none.
    if (!parse_key_chord(a[0])) return output_.fail("cannot read the key " + quote_text(a[0]));
    if (a.size() > 1) {
        if (auto panel = args_.number(a[1], "PANEL")) report(user_.press_chord(*panel, a[0]));
        return;
    }
    if (!calls_.press_chord(a[0])) output_.fail("no command is bound to " + a[0]);
}

}  // namespace kelvane::devhost
