#pragma once
#include "devhost/cli/cli_verb.h"

namespace kelvane::devhost {

// The commands for canvases and terminal panes with their effects. Each is
// described here, apart from its handler, so that a line is read and --help is
// written without the group: CliPaneVerbs runs them, from a table with a row
// for each, in this order.
inline constexpr CliVerb kPaneVerbs[] = {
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
};

}  // namespace kelvane::devhost
