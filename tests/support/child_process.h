#pragma once
// Child processes for tests: a program run to its end with its output
// captured, or one driven line by line over pipes and killed if a test ends
// before it does.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::test_support {

struct ChildResult {
    int exit_code = -1;  // -1 when the child did not exit normally (e.g. killed by a signal)
    int signal = 0;
    bool timed_out = false;  // killed at its time limit
    std::string out;
    std::string err;
};

// argv made to run where file permissions hold: as it is for an ordinary
// user; for root, who may read any file, under setpriv as the user and group
// nobody (65534), without supplementary groups. What it is to read or be
// refused then needs permissions for others to match. setpriv still holds
// root's capabilities when it starts argv[0], so only what that program
// opens or starts itself is refused: start it from copy_open_to_others,
// or a program it starts (a shell's exec) finds itself shut out.
std::vector<std::string> as_ordinary_user(std::vector<std::string> argv);

// argv made to run in a network namespace of its own (and a user namespace
// that gives the rights to make one), whose only interface, its loopback, is
// down: whatever it sends goes nowhere, the limited broadcast address
// included. For a program that would otherwise send where a test must not.
std::vector<std::string> in_network_of_its_own(std::vector<std::string> argv);
// Whether this system lets in_network_of_its_own make its namespaces.
bool network_of_its_own_available();

// Why a program run as_ordinary_user cannot reach `dir`: the first folder on
// its path that others may not enter (a home folder or one made by mktemp -d
// is 0700), or "" when nothing stops it. Always "" for an ordinary user, who
// runs as themselves.
std::string closed_to_ordinary_user(const std::string& dir);

// `file` under its own name in `dir`, readable and runnable by everyone: a
// hard link when the file is open to others already, else a copy; "" when it
// could be neither. A program run as_ordinary_user is started from there:
// the build tree may lie below a folder that the user may not enter,
// wherever the clone lives.
std::string copy_open_to_others(const std::string& file, const std::string& dir);

// Runs a command (searched on PATH) to its end, its standard output written to
// `output_path` (made or emptied) and its errors discarded; its exit status, or
// -1. A benchmark's baseline keeps its output in a file rather than /dev/null:
// GNU grep, seeing its output go there, stops at the first match, so a timing
// would cover one read of the file instead of all of it.
int run_command(const std::vector<std::string>& argv, const std::string& output_path = "/dev/null");

struct EnvChange {
    std::string name;
    std::optional<std::string> value;  // none: removed from the environment
};

// How long run_child lets a program run unless told otherwise: far beyond
// what any sanitized program of the suite needs on a loaded machine, and well
// inside CTest's time-out, so that a hang fails its own test.
inline constexpr std::chrono::milliseconds kChildTimeLimit{std::chrono::seconds(120)};

// Runs a program (argv[0] is a path) with `input` as its standard input and
// returns what it wrote. Output goes through files in `work_dir`, so nothing
// can block on a full pipe. `env` changes the environment it inherits. A
// program still running after `limit` is killed, with whatever it started,
// and fails the test (GoogleTest), naming the program, the limit and what it
// printed. Only in trees that build the tests.
ChildResult run_child(const std::vector<std::string>& argv, const std::string& input, const std::string& work_dir,
                      const std::vector<EnvChange>& env = {}, std::chrono::milliseconds limit = kChildTimeLimit);

// A descriptor that turns readable when the child `pid` ends, for a wait
// that blocks in poll() beside the child's pipes; -1 where the system has
// none. The caller closes it.
int process_descriptor(pid_t pid);

class ChildProcess {
public:
    // Starts argv[0] (searched on PATH). Standard error is inherited.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<EnvChange>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The process id, for what the child says of itself; -1 when it did not start.
    pid_t pid() const { return pid_; }
    bool write_line(const std::string& line);
    void close_input();
    // The next line of standard output, without its line break; none when
    // nothing came within the time or the output ended.
    std::optional<std::string> read_line(int timeout_ms);
    // The exit status once the process has ended within the time; -1 otherwise.
    int wait(int timeout_ms);
    void kill();
    // Sends a signal (SIGSTOP, SIGCONT, ...) to the running process; false
    // when it has ended or the signal could not be sent.
    bool send_signal(int number);

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::string pending_;
    bool output_ended_ = false;
    int status_ = -1;
};

}  // namespace kelvane::test_support
