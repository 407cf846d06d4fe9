#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/support/spawn_child.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kelvane::test_support {
namespace {

std::vector<std::string> changed_environment(const std::vector<EnvChange>& changes) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        bool replaced = false;
        for (const auto& change : changes) {
            if (text.compare(0, change.name.size() + 1, change.name + "=") == 0) replaced = true;
        }
        if (!replaced) env.push_back(std::move(text));
    }
    for (const auto& change : changes) {
        if (change.value) env.push_back(change.name + "=" + *change.value);
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

pid_t spawn_child(const std::vector<std::string>& argv_in, const std::vector<EnvChange>& env_in,
                  posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attributes, bool search_path) {
    std::vector<std::string> argv = argv_in;
    std::vector<std::string> env = changed_environment(env_in);
    auto argv_ptrs = pointers(argv);
    auto env_ptrs = pointers(env);
    pid_t pid = -1;
    const int rc = search_path
                       ? posix_spawnp(&pid, argv_ptrs[0], actions, attributes, argv_ptrs.data(), env_ptrs.data())
                       : posix_spawn(&pid, argv_ptrs[0], actions, attributes, argv_ptrs.data(), env_ptrs.data());
    if (rc != 0) return -1;
    return pid;
}

int process_descriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<EnvChange>& env) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    pid_ = spawn_child(argv, env, &actions, nullptr, true);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    stdin_fd_ = in_pipe[1];
    stdout_fd_ = out_pipe[0];
    // A child that died must not turn our next write into SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    kill();
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

bool ChildProcess::write_line(const std::string& line) {
    if (stdin_fd_ < 0) return false;
    const std::string text = line + "\n";
    return ::write(stdin_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::close_input() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    stdin_fd_ = -1;
}

std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        if (output_ended_ || stdout_fd_ < 0) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{stdout_fd_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(stdout_fd_, buf, sizeof buf);
        if (n <= 0) {
            output_ended_ = true;
            continue;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
}

int ChildProcess::wait(int timeout_ms) {
    if (pid_ <= 0) return status_;
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool ChildProcess::send_signal(int number) {
    return pid_ > 0 && ::kill(pid_, number) == 0;
}

std::vector<std::string> as_ordinary_user(std::vector<std::string> argv) {
    if (::geteuid() != 0) return argv;
    std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

std::vector<std::string> in_network_of_its_own(std::vector<std::string> argv) {
    std::vector<std::string> wrapped = {"/usr/bin/unshare", "--map-root-user", "--net", "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

bool network_of_its_own_available() {
    return run_command(in_network_of_its_own({"/bin/true"})) == 0;
}

std::string closed_to_ordinary_user(const std::string& dir) {
    if (::geteuid() != 0) return {};
    // Each folder from the root down must let others search it.
    for (size_t end = 1; end <= dir.size(); ++end) {
        if (end != dir.size() && dir[end] != '/') continue;
        const std::string folder = dir.substr(0, end);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return folder + " is no folder";
        if ((st.st_mode & S_IXOTH) == 0) return folder + " may not be entered by others";
    }
    return {};
}

std::string copy_open_to_others(const std::string& file, const std::string& dir) {
    const std::string copy = dir + "/" + file.substr(file.find_last_of('/') + 1);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    struct stat there {};
    const bool same_file = ::stat(copy.c_str(), &there) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino;
    if (same_file) return ::chmod(copy.c_str(), (st.st_mode & 07777) | 0755) == 0 ? copy : std::string();
    // A hard link costs nothing, where a copy of the host writes tens of
    // megabytes for every row. It is the file itself, so it serves only when
    // the build already left the file open to others; its mode stays as it is.
    ::unlink(copy.c_str());
    constexpr mode_t kOpen = S_IROTH | S_IXOTH;
    if ((st.st_mode & kOpen) == kOpen && ::link(file.c_str(), copy.c_str()) == 0) return copy;
    const std::string bytes = read_file(file);
    if (bytes.empty()) return {};
    {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush()) return {};
    }
    if (::chmod(copy.c_str(), 0755) != 0) return {};
    return copy;
}

int run_command(const std::vector<std::string>& argv, const std::string& output_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn_child(argv, {}, &actions, nullptr, true);
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kelvane::test_support
