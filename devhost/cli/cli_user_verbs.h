#pragma once
#include <span>

#include "devhost/cli/cli_verb_row.h"
#include "devhost/user/user_actions.h"

namespace kelvane::devhost {

class Canvases;
class CliArgumentReader;
class CliOutput;
class CommandRegistry;
class Desktop;
class PluginCalls;
class Screen;
class ToolWindows;

// The commands for what a person does: panels, dialogs, widgets, keys, tool
// windows, dropped files, the clipboard and host events. Each goes through
// the user actions it owns, so it works only on what the user can see.
class CliUserVerbs {
public:
    // Trees are printed as `screen` shows them, with the canvases' sizes.
    CliUserVerbs(UserActions user, PluginCalls& calls, const Screen& screen, const Canvases& canvases,
                 const CommandRegistry& commands, ToolWindows& windows, Desktop& desktop, CliOutput& output,
                 CliArgumentReader& args)
        : calls_(calls),
          screen_(screen),
          canvases_(canvases),
          commands_(commands),
          windows_(windows),
          desktop_(desktop),
          output_(output),
          args_(args),
          user_(user) {}

    // The group's commands, each with its handler (see run_cli_verb).
    static std::span<const CliVerbRow<CliUserVerbs>> table();

private:
    void run_host_command(const CliCommand& c);
    void press_key(const CliCommand& c);
    void open_panel(const CliCommand& c);
    void print_tree(const CliCommand& c);
    void click(const CliCommand& c);
    void type_text(const CliCommand& c);
    void replace_text(const CliCommand& c);
    void select_row(const CliCommand& c);
    void activate_row(const CliCommand& c);
    void toggle(const CliCommand& c);
    void slide(const CliCommand& c);
    void focus(const CliCommand& c);
    void close(const CliCommand& c);
    void drop_files(const CliCommand& c);
    void list_windows(const CliCommand& c);
    void slide_window(const CliCommand& c);
    void close_window(const CliCommand& c);
    void set_clipboard(const CliCommand& c);
    void fire_event(const CliCommand& c);

    // Says the action's note, or fails with its error; true when it was done.
    bool report(const ActionResult& r);

    PluginCalls& calls_;
    const Screen& screen_;
    const Canvases& canvases_;
    const CommandRegistry& commands_;
    ToolWindows& windows_;
    Desktop& desktop_;
    CliOutput& output_;
    CliArgumentReader& args_;
    UserActions user_;
};

}  // namespace kelvane::devhost
