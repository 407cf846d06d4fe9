#pragma once
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "devhost/cli/cli_argument_reader.h"
#include "devhost/cli/cli_commands.h"
#include "devhost/cli/cli_control_verbs.h"
#include "devhost/cli/cli_frame_pacer.h"
#include "devhost/cli/cli_output.h"
#include "devhost/cli/cli_pane_verbs.h"
#include "devhost/cli/cli_report_verbs.h"
#include "devhost/cli/cli_user_verbs.h"
#include "devhost/cli/cli_vault_verbs.h"

namespace kelvane::devhost {

class Host;
class LogBook;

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
//
// The session reads the input and hands each command to the group of verbs
// that has it (each group with its own table: what the host holds, what a
// person does, panes and effects, the session's own frames and waits); the
// groups share the output, the argument reader and the frames.
class CliSession {
public:
    // Each group of commands is made from the parts of `host` it uses.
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
    int errors() const { return output_.errors(); }
    // Frames of the session's timing; those that make up more than a second show their progress.
    void run_frames(int count) { pacer_.run_frames(count); }

private:
    // The command itself, without the frame after it.
    void run_command(const CliCommand& command);
    // Prints the warnings and errors plug-ins logged since `logged_before`.
    void show_plugin_complaints(uint64_t logged_before);
    // One input line; false when it asks to quit or (stop_at_failure) failed.
    bool handle_line(const std::string& line, int number, const InputMode& mode);
    void prompt(const InputMode& mode);

    const LogBook& log_;
    CliOutput output_;
    CliArgumentReader args_;
    CliFramePacer pacer_;
    CliReportVerbs reports_;
    CliUserVerbs user_;
    CliPaneVerbs panes_;
    CliVaultVerbs vault_;
    CliControlVerbs control_;
};

}  // namespace kelvane::devhost
