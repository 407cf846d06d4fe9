#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "devhost/cli/cli_verb_row.h"

namespace kelvane::devhost {

class Canvases;
class CliArgumentReader;
class CliOutput;
class PaneEffects;

// The commands for canvases and terminal panes with their effects: drawing a
// canvas to a file, adding, focusing and closing panes, their pictures and
// time, rendering a pane, and attaching effects as their plug-in would.
class CliPaneVerbs {
public:
    CliPaneVerbs(PaneEffects& effects, Canvases& canvases, CliOutput& output, CliArgumentReader& args)
        : effects_(effects), canvases_(canvases), output_(output), args_(args) {}

    // The group's commands, each with its handler (see run_cli_verb).
    static std::span<const CliVerbRow<CliPaneVerbs>> table();

private:
    void save_canvas(const CliCommand& c);
    void add_pane(const CliCommand& c);
    void set_pane_picture(const CliCommand& c);
    void focus_pane(const CliCommand& c);
    void close_pane(const CliCommand& c);
    void set_pane_time(const CliCommand& c);
    void save_pane(const CliCommand& c);
    void list_effects(const CliCommand& c);
    void attach_effect(const CliCommand& c) { change_effect(c, true); }
    void detach_effect(const CliCommand& c) { change_effect(c, false); }

    void change_effect(const CliCommand& c, bool attach);
    // A layer by number (-1..3) or word ("content", "composite").
    std::optional<int32_t> layer_number(const std::string& text);

    PaneEffects& effects_;
    Canvases& canvases_;
    CliOutput& output_;
    CliArgumentReader& args_;
};

}  // namespace kelvane::devhost
