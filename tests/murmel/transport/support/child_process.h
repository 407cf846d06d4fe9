#pragma once
// Child processes for tests: a program run with its standard input and output
// on pipes, read line by line with time limits, and killed if a test ends
// before it does.

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murmel_testkit {

struct EnvChange {
    std::string name;
    std::optional<std::string> value;  // none: removed from the environment
};

class ChildProcess {
public:
    // Starts argv[0] (searched on PATH). Standard error is inherited.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<EnvChange>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool write_line(const std::string& line);
    void close_input();
    // The next line of standard output, without its line break; none when
    // nothing came within the time or the output ended.
    std::optional<std::string> read_line(int timeout_ms);
    // The exit status once the process has ended within the time; -1 otherwise.
    int wait(int timeout_ms);
    void kill();

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::string pending_;
    bool output_ended_ = false;
    int status_ = -1;
};

// Runs a command to its end with its output discarded; its exit status, or -1.
int run_command(const std::vector<std::string>& argv);

}  // namespace murmel_testkit
