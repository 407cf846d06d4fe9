#pragma once
// Child processes with captured output, as the plug-ins start external tools.
//
// A child starts with standard input from the null device, its output on
// pipes whose parent ends no other child inherits, no other descriptor of the
// parent (a host's sockets and files never reach it), the default signal
// dispositions, and its own process group, so that it can be stopped together
// with whatever it started. Waiting for it never reaps it: its id stays
// reserved until reap_child, so killing it (and its group) before that can
// never hit an unrelated process that got a recycled id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::platform {

using PipeHandle = intptr_t;
constexpr PipeHandle kNoPipe = -1;

struct ChildProcess {
    int64_t id = 0;  // 0: none
    PipeHandle stdout_pipe = kNoPipe;
    PipeHandle stderr_pipe = kNoPipe;  // kNoPipe when merged into stdout_pipe
};

struct SpawnOptions {
    std::string working_directory;  // empty: the caller's
    bool merge_stderr = false;      // standard error on the standard-output pipe
};

// Starts argv[0] (a path; the search path is not consulted) with the rest of
// argv and the caller's environment. False with a reason such as
// "posix_spawn failed (error 2)" when no child was started; nothing is left open.
[[nodiscard]] bool spawn_child(const std::vector<std::string>& argv, const SpawnOptions& options, ChildProcess* child,
                               std::string* error);

enum class ChildState {
    running,   // not ended within the wait
    exited,    // ended by itself; code is its exit code
    signaled,  // ended by a signal; code is the signal number
    unknown,   // ended, but how was lost (the system reaped it)
};

struct ChildStatus {
    ChildState state = ChildState::running;
    int32_t code = 0;
};

// Waits up to timeout_ms (0: just looks) for the child to end, without
// reaping it.
[[nodiscard]] ChildStatus wait_child_end(const ChildProcess& child, int64_t timeout_ms);

// Kills the child and every process of its group at once. Only for a child
// not yet reaped.
void kill_child_tree(const ChildProcess& child);

// Waits until the child has ended, releases its id and reports how it ended.
// The child's id is 0 afterwards.
ChildStatus reap_child(ChildProcess& child);

enum class PipeRead { data, end, timeout, failed };

// Reads what is there (up to capacity bytes), waiting at most timeout_ms
// (negative: without limit). `got` is set for data.
[[nodiscard]] PipeRead read_pipe(PipeHandle pipe, char* buffer, size_t capacity, int32_t timeout_ms, size_t* got);

// Closes the pipe end and sets it to kNoPipe; nothing for kNoPipe.
void close_pipe(PipeHandle& pipe);

// File name of a program as the system names executables ("yt-dlp" here,
// "yt-dlp.exe" on Windows).
std::string executable_file_name(const std::string& stem);

// The separator of the entries of the PATH environment variable.
char path_list_separator();

// A regular file (after links) that the user may run.
bool is_runnable_file(const std::string& path);

}  // namespace kelvane::platform
