#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "devhost/cli_args.h"
#include "devhost/cli_commands.h"
#include "devhost/user_actions.h"

namespace kelvane::devhost {

class Host;
class Plugin;

// Runs command-line commands against a host: output to `out`, every failure
// as one "error: ..." line to `err`. Nothing a user types can crash it.
class CliSession {
public:
    CliSession(Host& host, FrameTiming timing, std::ostream& out, std::ostream& err);

    // False when the command asks to quit.
    bool execute(const CliCommand& command);
    // Reads and runs lines until the end or "quit". With `echo`, each command
    // is printed first ("> click Save"); with `prompt`, a prompt precedes each read.
    void run(std::istream& in, bool echo, bool prompt);
    int errors() const { return errors_; }
    void run_frames(int count);

private:
    void fail(const std::string& message);
    bool report(const ActionResult& r);
    std::optional<WidgetHandle> target(const std::string& spec);
    std::optional<int32_t> number(const std::string& text, const char* what);
    Plugin* plugin_named(const std::string& name);
    Plugin* running_plugin_named(const std::string& name);  // also fails for one not running

    void list_plugins();
    void list_commands();
    void list_panels();
    void print_tree(const CliCommand& c);
    void save_canvas(const CliCommand& c);
    void print_log();
    void print_notifications();
    void save_state(const CliCommand& c);
    void load_state(const CliCommand& c);
    void close(const CliCommand& c);
    void press_key(const CliCommand& c);

    Host& host_;
    UserActions user_;
    FrameTiming timing_;
    std::ostream& out_;
    std::ostream& err_;
    int errors_ = 0;
    std::map<std::pair<std::string, int32_t>, std::string> saved_states_;
};

}  // namespace kelvane::devhost
