/*
 * Starts external programs with posix_spawn. Standard input comes from the null device and
 * standard output (and standard error unless merged) goes to fresh pipes. Every other descriptor
 * is closed, the listed signals are reset to their defaults, the signal mask is empty, and the
 * child gets a process group of its own. Callers read the parent ends with read_pipe and check for
 * the end with wait_child_end, which only peeks. They may then kill the whole group with
 * kill_child_tree, and must finish with reap_child, after which the id may be reused and must not
 * be killed.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace kelvane::platform {

namespace {

// Signals whose disposition a host may have changed (ignored signals survive
// exec) and that a tool expects at their defaults.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGINT,  SIGQUIT, SIGHUP,  SIGTERM, SIGCHLD, SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ};

// Moves a new descriptor above the standard three, so that the child's
// redirections onto 0, 1 and 2 can never overwrite one of our pipe ends (a
// host may run with a standard descriptor closed).
bool lift_above_standard(int& fd) {
    // F_DUPFD_CLOEXEC picks the lowest free number at or above 3 and keeps close-on-exec; the low
    // original is then closed, and on failure fd becomes -1 with the original already gone.
    if (fd > 2) return true;
    const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = lifted;
    return lifted >= 0;
}

bool make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // If lifting either end fails, each end still held (an unlifted original, not the -1 of a
    // failed one) is closed, so a false return leaves nothing open.
    if (lift_above_standard(fds[0]) && lift_above_standard(fds[1])) return true;
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    return false;
}

std::string error_text(const char* what, int error) {
    return std::string(what) + " failed (error " + std::to_string(error) + ")";
}

pid_t pid_of(const ChildProcess& child) {
    return static_cast<pid_t>(child.id);
}

ChildStatus status_from_wait(int status) {
    if (WIFEXITED(status)) return {ChildState::exited, WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) return {ChildState::signaled, WTERMSIG(status)};
    return {ChildState::unknown, 0};
}

}  // namespace

bool spawn_child(const std::vector<std::string>& argv, const SpawnOptions& options, ChildProcess* child,
                 std::string* error) {
    *child = ChildProcess{};
    if (argv.empty()) {
        if (error) *error = "Empty argv";
        return false;
    }
    // -1 marks an end never made, so cleanup closes only real ends and err stays -1 when standard
    // error is merged.
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (!make_pipe(out)) {
        if (error) *error = error_text("pipe(stdout)", errno);
        return false;
    }
    if (!options.merge_stderr && !make_pipe(err)) {
        if (error) *error = error_text("pipe(stderr)", errno);
        close(out[0]);
        close(out[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in order: standard input is opened and the write ends are
    // duplicated onto 1 and 2 before closefrom(3) drops the originals. dup2 clears close-on-exec
    // on the copies, so exactly 0, 1 and 2 survive exec.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, options.merge_stderr ? out[1] : err[1], 2);
    if (!options.working_directory.empty()) {
        // The file actions run before the program is loaded, so a relative argv[0] is found from
        // this folder.
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
    }
    // Everything above the standard three is closed in the child, whether or
    // not whoever opened it asked for close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // SETPGROUP with group 0 makes a new group whose id is the child's pid, which kill_child_tree
    // reaches with kill(-pid). SETSIGMASK with the empty set unblocks whatever the caller had
    // blocked, and SETSIGDEF resets kDefaultSignals.
    posix_spawnattr_setflags(
        &attributes, static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : kDefaultSignals) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawn takes char* const[], hence the cast; the strings stay owned by argv for the
    // whole call, and the array ends with the null that exec needs.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn rather than posix_spawnp, so argv[0] is used as the path it is. It returns the
    // error number instead of setting errno, which is why rc feeds error_text.
    const int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // Our write ends go at once, so the readers see the end of the output as
    // soon as the child (and whatever it starts) has closed its copies.
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    if (rc != 0) {
        close(out[0]);
        if (err[0] >= 0) close(err[0]);
        if (error) *error = error_text("posix_spawn", rc);
        return false;
    }
    child->id = pid;
    child->stdout_pipe = out[0];
    child->stderr_pipe = options.merge_stderr ? kNoPipe : err[0];
    return true;
}

ChildStatus wait_child_end(const ChildProcess& child, int64_t timeout_ms) {
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as 0, so the loop makes one check and returns.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        siginfo_t info{};
        // WNOWAIT: look without reaping, so the id stays ours.
        const int rc = waitid(P_PID, static_cast<id_t>(pid_of(child)), &info, WEXITED | WNOHANG | WNOWAIT);
        // With WNOHANG a still-running child gives rc 0 and si_pid 0, so matching si_pid is what
        // separates ended from running.
        if (rc == 0 && info.si_pid == pid_of(child)) {
            if (info.si_code == CLD_EXITED) return {ChildState::exited, info.si_status};
            // CLD_KILLED and CLD_DUMPED both land here, with si_status holding the signal number.
            return {ChildState::signaled, info.si_status};
        }
        // A failure other than EINTR, such as ECHILD for a child already reaped, ends the wait as
        // unknown; EINTR simply tries again.
        if (rc != 0 && errno != EINTR) return {ChildState::unknown, 0};
        const auto now = Clock::now();
        if (now >= deadline) return {ChildState::running, 0};
        // Checks at most every 5 ms and never sleeps past the deadline: a 12 ms timeout looks at
        // about 0, 5, 10 and 12 ms, then reports running.
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
}

void kill_child_tree(const ChildProcess& child) {
    // kill(0, …) or kill(-0, …) would signal the caller's own process group, so an unset id must
    // stop here.
    if (child.id <= 0) return;
    kill(-pid_of(child), SIGKILL);
    // The child itself too, in case it left the group it was started in.
    kill(pid_of(child), SIGKILL);
}

ChildStatus reap_child(ChildProcess& child) {
    if (child.id <= 0) return {ChildState::unknown, 0};
    int status = 0;
    pid_t rc = 0;
    do {
        rc = waitpid(pid_of(child), &status, 0);
    } while (rc < 0 && errno == EINTR);
    // The id is cleared even when waitpid failed, so a later kill_child_tree does nothing.
    child.id = 0;
    if (rc < 0) return {ChildState::unknown, 0};
    return status_from_wait(status);
}

PipeRead read_pipe(PipeHandle pipe, char* buffer, size_t capacity, int32_t timeout_ms, size_t* got) {
    const int fd = static_cast<int>(pipe);
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        // A negative timeout becomes poll's -1, which waits without limit.
        const int ready = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return PipeRead::failed;
        }
        if (ready == 0) return PipeRead::timeout;
        const ssize_t n = read(fd, buffer, capacity);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return PipeRead::data;
        }
        // 0 bytes means every write end is closed, the child's and its descendants', since
        // spawn_child already closed the parent's copy.
        if (n == 0) return PipeRead::end;
        // A descriptor set not to wait returns EAGAIN; going back to poll waits for data instead
        // of spinning.
        if (errno == EINTR || errno == EAGAIN) continue;
        return PipeRead::failed;
    }
}

void close_pipe(PipeHandle& pipe) {
    if (pipe == kNoPipe) return;
    close(static_cast<int>(pipe));
    // Resetting to kNoPipe makes a second call do nothing.
    pipe = kNoPipe;
}

std::string executable_file_name(const std::string& stem) {
    return stem;
}

char path_list_separator() {
    return ':';
}

bool is_runnable_file(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a runnable regular file counts; access checks with the real
    // user and group ids.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(path.c_str(), X_OK) == 0;
}

}  // namespace kelvane::platform
