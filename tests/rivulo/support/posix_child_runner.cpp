/*
 * Spawns the child with posix_spawn in a new process group, with stdin from /dev/null and stdout
 * and stderr on two close-on-exec pipes. It then loops: it checks the cancel flag and the deadline
 * and kills the group once, drains the pipes that are readable, and after both close polls waitpid
 * until the child ends. A failure during setup returns at once with error_text set and ok left
 * false.
 */
#include "tests/rivulo/support/posix_child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace rivulo_testkit {

using kelvane::plugin::rivulo::ChildRunResult;

ChildRunResult run_child(const std::vector<std::string>& argv_in, int timeout_ms, const std::atomic<bool>* cancel) {
    ChildRunResult result;
    if (argv_in.empty()) {
        result.error_text = "Empty argv";
        return result;
    }
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps both pipe ends out of the child except where dup2 copies them onto 1 and 2.
    // The read ends therefore see end-of-file once every process holding the write ends has closed
    // them.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        result.error_text = "Failed to create pipes";
        return result;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        result.error_text = "Failed to create pipes";
        return result;
    }
    std::vector<std::string> argv = argv_in;
    std::vector<char*> pointers;
    // posix_spawn takes non-const char*, so argv is copied and its data() pointers stay valid
    // until the spawn.
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // A group of 0 makes the child lead a new group whose id is its pid, so kill(-pid) reaches the
    // child and everything it starts.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // posix_spawn takes pointers[0] as a path and does not search PATH.
    const int spawn_error = posix_spawn(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The parent's write ends are already closed, so on success only the child's side holds them.
    if (spawn_error != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        result.error_text = std::string("Failed to start process: ") + std::strerror(spawn_error);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool cancelled = false;
    bool killed = false;
    bool exited = false;
    int status = 0;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.standard_output, &result.standard_error};
    int open_pipes = 2;
    while (!exited) {
        if (!killed) {
            cancelled = cancel != nullptr && cancel->load();
            // timed_out is recomputed on each pass until the kill, so it ends true only when the
            // deadline, not the cancel flag, caused the kill.
            result.timed_out = !cancelled && std::chrono::steady_clock::now() >= deadline;
            if (cancelled || result.timed_out) {
                ::kill(-pid, SIGKILL);
                killed = true;
            }
        }
        if (open_pipes > 0) {
            // The 20 ms poll limit bounds how late a cancel or the deadline is noticed.
            if (::poll(fds, 2, 20) < 0 && errno != EINTR) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                // A read of 0 is end-of-file. Any other failure except EINTR also closes that
                // pipe, while EINTR retries on the next pass.
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_pipes;
                }
            }
        } else {
            // Output closed: the child is ending, or runs on without output.
            if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
            else ::poll(nullptr, 0, 20);
        }
    }
    for (const auto& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    // Reached only when poll failed. The group is killed and reaped with a blocking wait, retried
    // on EINTR.
    if (!exited) {
        ::kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Cancel is reported before time-out and exit status, so a child that was killed never reports
    // its signal.
    if (cancelled) {
        result.error_text = "Process cancelled";
    } else if (result.timed_out) {
        result.error_text = "Process timed out after " + std::to_string(timeout_ms) + " ms";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.ok = true;
    } else if (WIFEXITED(status)) {
        result.error_text = "Process exited with code " + std::to_string(WEXITSTATUS(status));
    } else {
        result.error_text = "Process ended by signal " + std::to_string(WTERMSIG(status));
    }
    return result;
}

}  // namespace rivulo_testkit
