// The commands for what a person does: panels, dialogs, widgets, keys, tool
// windows, dropped files, the clipboard and host events.
#include "devhost/cli_session.h"
#include "devhost/host.h"
#include "devhost/key_chord.h"
#include "devhost/text_quote.h"
#include "devhost/tool_windows.h"
#include "devhost/tree_dump.h"
#include "platform/file_access.h"

namespace kelvane::devhost {

void CliSession::run_host_command(const CliCommand& c) {
    // An unknown command id fails here with a hint, before the host is asked to run it.
    if (!host_.commands().find(c.args[0])) return fail("no command " + quote_text(c.args[0]) + " (see: commands)");
    host_.run_command(c.args[0]);
}

void CliSession::click(const CliCommand& c) {
    // target reports its own failure, so a widget that is not found leads to no action; report
    // prints the action's error or note.
    if (auto t = target(c.args[0])) report(user_.click(*t));
}

void CliSession::type_text(const CliCommand& c) {
    if (auto t = target(c.args[0])) report(user_.type_text(*t, c.args[1]));
}

void CliSession::replace_text(const CliCommand& c) {
    if (auto t = target(c.args[0])) report(user_.replace_text(*t, c.args[1]));
}

void CliSession::select_row(const CliCommand& c) {
    auto t = target(c.args[0]);
    // INDEX is parsed only once the widget is found, so one bad command yields one error.
    auto i = t ? number(c.args[1], "INDEX") : std::nullopt;
    if (t && i) report(user_.select(*t, *i));
}

void CliSession::activate_row(const CliCommand& c) {
    auto t = target(c.args[0]);
    auto i = t ? number(c.args[1], "INDEX") : std::nullopt;
    if (t && i) report(user_.activate(*t, *i));
}

void CliSession::toggle(const CliCommand& c) {
    if (auto t = target(c.args[0])) report(user_.toggle(*t));
}

void CliSession::slide(const CliCommand& c) {
    // VALUE is checked before the widget is looked up, the reverse of the order the row commands
    // use.
    if (auto value = slider_value(c.args[1])) {
        if (auto t = target(c.args[0])) report(user_.slide(*t, *value));
    }
}

void CliSession::focus(const CliCommand& c) {
    if (auto t = target(c.args[0])) report(user_.focus(*t));
}

void CliSession::list_windows(const CliCommand&) {
    ToolWindows& windows = host_.service<ToolWindows>();
    std::vector<std::string> lines;
    for (const ToolWindow* w : windows.windows()) {
        // A window that is open and shown reads " shown", open but hidden reads " not shown", and
        // one that is not open reads " closed"; its described rows follow, indented.
        lines.push_back("window " + std::to_string(w->id) + " " + quote_text(w->title) +
                        (w->open ? (w->shown ? " shown" : " not shown") : " closed"));
        for (const std::string& row : windows.describe(w->id)) lines.push_back("  " + row);
    }
    listing(lines, "tool windows");
}

void CliSession::slide_window(const CliCommand& c) {
    auto id = number(c.args[0], "WINDOW");
    // The slider is named by args[1] as given. A bad WINDOW skips parsing the value, and
    // move_slider fills error when it refuses.
    auto value = id ? slider_value(c.args[2]) : std::nullopt;
    std::string error;
    if (value && !host_.service<ToolWindows>().move_slider(*id, c.args[1], *value, &error)) fail(error);
}

void CliSession::close_window(const CliCommand& c) {
    std::string error;
    auto id = number(c.args[0], "WINDOW");
    if (id && !host_.service<ToolWindows>().close_by_user(*id, &error)) fail(error);
}

void CliSession::set_clipboard(const CliCommand& c) {
    // With a text the clipboard is set silently; without one, its current text is printed quoted.
    if (!c.args.empty()) return host_.desktop().set_clipboard(c.args[0]);
    const auto& clip = host_.desktop().clipboard();
    say(clip ? quote_text(*clip) : std::string("(no clipboard text)"));
}

void CliSession::fire_event(const CliCommand& c) {
    // The payload is empty when none is given, and the count is how many subscribers the host says
    // it reached, zero included.
    int n = host_.fire_event(c.args[0], c.args.size() > 1 ? c.args[1] : std::string());
    say("event " + c.args[0] + " reached " + std::to_string(n) + " subscriber(s)");
}

void CliSession::open_panel(const CliCommand& c) {
    Plugin* p = running_plugin_named(c.args[0]);
    if (!p) return;
    const auto r = host_.create_panel(*p);
    // A present result is create_panel's return value, and a nonzero value is reported as a
    // failure; no result means the plug-in has no such entry.
    if (r) {
        if (*r != 0) fail(p->name() + ": create_panel returned " + std::to_string(*r));
        return;
    }
    // A plug-in without a create_panel entry makes its panels itself (at
    // start, or from one of its commands): say what is there instead.
    std::string open;
    for (const Panel* panel : host_.panels().panels()) {
        // The ids of this plug-in's open panels are joined, e.g. "3, 5"; if none are open, that
        // counts as a failure.
        if (panel->owner == p && panel->open) open += (open.empty() ? "" : ", ") + std::to_string(panel->id);
    }
    const std::string what = p->name() + " opens its panels itself (it has no create_panel entry)";
    if (open.empty()) return fail(what + " and has none open (see: commands)");
    say(what + "; open: panel " + open + " (see: panels)");
}

void CliSession::drop_files(const CliCommand& c) {
    const auto panel = number(c.args[0], "PANEL");
    if (!panel) return;
    // Every path is checked before anything is dropped, so one missing path means no drop at all.
    const std::vector<std::string> paths(c.args.begin() + 1, c.args.end());
    // Only what exists can be dragged onto a panel.
    for (const std::string& path : paths) {
        if (!platform::file_status(path)) return fail("cannot drop " + quote_text(path) + ": no such file or folder");
    }
    report(user_.drop_files(*panel, paths));
}

void CliSession::print_tree(const CliCommand& c) {
    const auto& a = c.args;
    // Without arguments, every open panel and every open, shown dialog is printed, the same set
    // the wait commands search.
    if (a.empty()) {
        bool any = false;
        for (const Panel* p : host_.panels().panels()) {
            if (!p->open) continue;
            out_ << dump_panel(host_, p->id);
            any = true;
        }
        for (const Dialog* d : host_.panels().dialogs()) {
            if (!d->open || !d->shown) continue;
            out_ << dump_dialog(host_, d->id);
            any = true;
        }
        if (!any) say("(no open panel or dialog)");
        return;
    }
    // "tree dialog ID" prints one dialog whether or not it is shown, while a single other argument
    // is read as a panel number.
    if (a[0] == "dialog") {
        if (a.size() < 2) return fail("usage: tree dialog ID");
        if (auto id = number(a[1], "ID")) {
            if (!host_.panels().dialog(*id)) return fail("no dialog " + a[1]);
            out_ << dump_dialog(host_, *id);
        }
        return;
    }
    if (a.size() > 1) return fail("usage: tree [PANEL | dialog ID]");
    if (auto id = number(a[0], "PANEL")) {
        if (!host_.panels().panel(*id)) return fail("no panel " + a[0]);
        out_ << dump_panel(host_, *id);
    }
}

void CliSession::close(const CliCommand& c) {
    const auto& a = c.args;
    // close takes the same argument shapes as tree, but asks the user actions to close the panel
    // or dialog instead of printing it.
    if (a[0] == "dialog") {
        if (a.size() < 2) return fail("usage: close dialog ID");
        if (auto id = number(a[1], "ID")) report(user_.close_dialog(*id));
        return;
    }
    if (a.size() > 1) return fail("usage: close PANEL | close dialog ID");
    if (auto id = number(a[0], "PANEL")) report(user_.close_panel(*id));
}

void CliSession::press_key(const CliCommand& c) {
    const auto& a = c.args;
    // The chord must parse before anything else happens. With a PANEL it goes to that panel;
    // otherwise it goes to the host's bindings and fails when none matches.
    if (!parse_key_chord(a[0])) return fail("cannot read the key " + quote_text(a[0]));
    if (a.size() > 1) {
        if (auto panel = number(a[1], "PANEL")) report(user_.press_chord(*panel, a[0]));
        return;
    }
    if (!host_.press_chord(a[0])) fail("no command is bound to " + a[0]);
}

}  // namespace kelvane::devhost
