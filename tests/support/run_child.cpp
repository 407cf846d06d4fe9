// run_child: a program run to its end, or killed at its time limit with a
// failure that names it, the limit and what it printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/spawn_child.h"
#include "tests/support/temp_dir.h"

namespace kelvane::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Reaps `pid` once it ends within `limit`; false when it is still running then.
bool reap_within(pid_t pid, std::chrono::milliseconds limit, int& status) {
    const auto give_up = Clock::now() + limit;
    const int fd = process_descriptor(pid);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
        if (left.count() <= 0) {
            if (fd >= 0) ::close(fd);
            return false;
        }
        if (fd >= 0) {
            pollfd ready{fd, POLLIN, 0};
            (void)::poll(&ready, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (fd >= 0) ::close(fd);
    return true;
}

std::string command_text(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) text += (text.empty() ? "" : " ") + arg;
    return text;
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv, const std::string& input, const std::string& work_dir,
                      const std::vector<EnvChange>& env, std::chrono::milliseconds limit) {
    ChildResult r;
    const std::string in_path = work_dir + "/stdin.txt";
    const std::string out_path = work_dir + "/stdout.txt";
    const std::string err_path = work_dir + "/stderr.txt";
    std::ofstream(in_path, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A group of its own: a child that hangs is killed with whatever it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const auto started = Clock::now();
    const pid_t pid = spawn_child(argv, env, &actions, &attributes, false);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0) return r;
    int status = 0;
    if (!reap_within(pid, limit, status)) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.timed_out = true;
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    if (r.timed_out) {
        using Seconds = std::chrono::duration<double>;
        const Seconds ran = Clock::now() - started;
        ADD_FAILURE() << command_text(argv) << "\ndid not end within its limit of "
                      << std::chrono::duration_cast<Seconds>(limit).count() << " s and was killed after " << ran.count()
                      << " s.\nstandard output:\n"
                      << r.out << "\nstandard error:\n"
                      << r.err;
    }
    return r;
}

}  // namespace kelvane::test_support
