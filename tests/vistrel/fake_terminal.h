#pragma once
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/vistrel/escape_frames.h"

namespace vistrel_test {

// Bytes the terminal writes back, `delay_ms` after the previous piece (the
// first piece counts from the moment the query frame arrived).
struct ReplyPiece {
    int delay_ms = 0;
    std::string bytes;
};

struct RunSetup {
    std::vector<std::string> args;
    std::optional<std::string> term_program;  // unset when empty
    bool stdout_to_terminal = true;           // else to a pipe
    bool stdout_nonblocking = false;          // the pipe, when stdout goes to one
    int stdout_read_delay_ms = 0;             // the pipe is left unread this long
    bool stdin_from_terminal = true;          // else from /dev/null
    std::string cwd;                          // the test's own when empty
    std::vector<ReplyPiece> reply;            // the answer to a query; none when empty
    int signal_on_query = 0;                  // sent to the program when the query arrives
};

struct RunResult {
    int exit_code = -1;          // -1 when ended by a signal
    int end_signal = 0;          // the signal that ended it, 0 otherwise
    std::string terminal_bytes;  // what the program wrote to the terminal
    std::string piped_stdout;    // what it wrote to standard output when that was a pipe
    std::string err;             // standard error
    TerminalOutput output;       // `terminal_bytes` or `piped_stdout`, parsed
    bool query_seen = false;
    struct termios mode_at_query {};
    struct termios mode_before {};
    struct termios mode_after {};
    std::string unread_input;  // terminal input nobody read by the time the program ended
    bool timed_out = false;
};

// Runs the real vistrel program as a child on a pseudo-terminal that plays
// the terminal: it answers the query frame as `setup` says, records what the
// program writes, and after the program ended, the terminal's mode and every
// input byte left unread.
RunResult run_vistrel(const RunSetup& setup);

// Whether two terminal modes are the same in every flag and control character.
bool same_mode(const struct termios& a, const struct termios& b);

}  // namespace vistrel_test
