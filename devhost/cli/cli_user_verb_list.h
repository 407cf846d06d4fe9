#pragma once
#include "devhost/cli/cli_verb.h"

namespace kelvane::devhost {

// The commands for what a person does: panels, dialogs, widgets, keys, tool
// windows, dropped files, the clipboard and host events. Each is described
// here, apart from its handler, so that a line is read and --help is written
// without the group: CliUserVerbs runs them, from a table with a row for each,
// in this order.
inline constexpr CliVerb kUserVerbs[] = {
    {"run", 1, 1, true, "run COMMAND-ID", "run a host command"},
    {"key", 1, 2, true, "key CHORD [PANEL]", "press a key chord (on a panel: its key handler first)"},
    {"open", 1, 1, true, "open PLUGIN", "ask the plug-in for its panel"},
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
    {"windows", 0, 0, false, "windows", "list the tool windows with their rows"},
    {"window-slide", 3, 3, true, "window-slide WINDOW KEY VALUE", "move a tool window's slider"},
    {"window-close", 1, 1, true, "window-close WINDOW", "close a tool window as the user does"},
    {"clipboard", 0, 1, true, "clipboard [TEXT]", "set the clipboard (print it when no text)"},
    {"event", 1, 2, true, "event NAME [PAYLOAD]", "fire a host event (e.g. theme.changed)"},
};

}  // namespace kelvane::devhost
