#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devhost/cli_args.h"
#include "devhost/cli_commands.h"
#include "devhost/cli_verbs.h"
#include "devhost/user_actions.h"

namespace kelvane::devhost {

class Host;
class Plugin;

// How run() reads its input.
struct InputMode {
    bool echo = false;             // print each line first ("> click Save")
    bool prompt = false;           // a prompt before each read
    bool numbered = false;         // failures name the input's line ("line 7: ...")
    bool stop_at_failure = false;  // the first failed command ends the run
};

// Runs command-line commands against a host: output to `out`, every failure
// as one "error: ..." line to `err`. Nothing a user types can crash it, and
// nothing it prints from input or from a plug-in carries control bytes.
class CliSession {
public:
    // `progress`, when given (a terminal), shows how far long runs of frames are.
    CliSession(Host& host, FrameTiming timing, std::ostream& out, std::ostream& err, std::ostream* progress = nullptr);

    // False when the command asks to quit.
    bool execute(const CliCommand& command);
    // Reads and runs lines until the end, "quit", or (stop_at_failure) a failed command.
    void run(std::istream& in, const InputMode& mode);
    // As run, reading the descriptor directly, while frames keep coming at the
    // session's pace between lines: the host goes on living while nobody types,
    // as the terminal does (a chat peer's messages arrive unasked).
    void run_live(int fd, const InputMode& mode);
    int errors() const { return errors_; }
    // Frames of the session's timing; those that make up more than a second show their progress.
    void run_frames(int count);

private:
    // The verb table names the handlers below, one for each command.
    friend std::span<const CliVerb> cli_verbs();

    // The command itself, without the frame after it.
    void run_command(const CliCommand& command);
    // Prints the warnings and errors plug-ins logged since `logged_before`.
    void show_plugin_complaints(uint64_t logged_before);
    // One input line; false when it asks to quit or (stop_at_failure) failed.
    bool handle_line(const std::string& line, int number, const InputMode& mode);
    // Runs frames paced to the real clock until `shown` holds or the command's seconds pass.
    void wait_until(const CliCommand& c, bool (CliSession::*shown)(const std::string&) const, const char* failure);
    bool tree_shows(const std::string& text) const;
    bool tree_lacks(const std::string& text) const { return !tree_shows(text); }
    bool log_shows(const std::string& text) const;
    // One frame of the session's timing, its duration kept for frame-stats.
    void frame();
    void fail(const std::string& message);
    // One line of output, control bytes escaped.
    void say(const std::string& line);
    // Each line, or "(no <what>)" when there are none.
    void listing(const std::vector<std::string>& lines, const char* what);
    bool report(const ActionResult& r);
    std::optional<WidgetHandle> target(const std::string& spec);
    std::optional<int32_t> number(const std::string& text, const char* what);
    std::optional<int32_t> layer_number(const std::string& text);
    std::optional<float> slider_value(const std::string& text);
    Plugin* plugin_named(const std::string& name);
    Plugin* running_plugin_named(const std::string& name);  // also fails for one not running
    void change_effect(const CliCommand& c, bool attach);

    // ---- the commands (cli_verbs.cpp lists them) ----
    // The session's own: waits, frames, markers (cli_session.cpp).
    void wait_shown(const CliCommand& c);
    void wait_gone(const CliCommand& c);
    void wait_logged(const CliCommand& c);
    void run_frames_command(const CliCommand& c);
    void print_frame_stats(const CliCommand& c);
    void echo_words(const CliCommand& c);
    // What a person does to panels, dialogs, widgets, keys and tool windows (cli_user_verbs.cpp).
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
    // Canvases and terminal panes with their effects (cli_pane_verbs.cpp).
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
    // What the host and its plug-ins hold (cli_report_verbs.cpp).
    void print_help(const CliCommand& c);
    void list_plugins(const CliCommand& c);
    void list_commands(const CliCommand& c);
    void list_panels(const CliCommand& c);
    void print_log(const CliCommand& c);
    void print_notifications(const CliCommand& c);
    void list_urls(const CliCommand& c);
    void list_streams(const CliCommand& c);
    void save_wav(const CliCommand& c);
    void save_state(const CliCommand& c);
    void load_state(const CliCommand& c);
    void print_config(const CliCommand& c);
    void list_faults(const CliCommand& c);
    void dump_services(const CliCommand& c);
    void set_capture(const CliCommand& c);
    void reset_context(const CliCommand& c);

    Host& host_;
    UserActions user_;
    FrameTiming timing_;
    std::ostream& out_;
    std::ostream& err_;
    std::ostream* progress_ = nullptr;
    int errors_ = 0;
    std::string where_;  // "line 7: " while a numbered line runs
    std::map<std::pair<std::string, int32_t>, std::string> saved_states_;
    std::vector<double> frame_ms_;  // since the last frame-stats
};

}  // namespace kelvane::devhost
