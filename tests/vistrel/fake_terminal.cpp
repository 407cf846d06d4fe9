#include "tests/vistrel/fake_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include "tests/support/child_process.h"

extern char** environ;

namespace vistrel_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kRunLimit{20};
constexpr std::string_view kQueryFrame = "\x1b]800;cmd=query\x1b\\";
// The program waits a tenth of a second for the start of an answer and for
// each pause in it. A piece of the answer written this much after it was due
// may have come after the program stopped waiting.
constexpr std::chrono::milliseconds kLatePiece{50};
// Runs of the program on a terminal that could not keep up with it.
constexpr int kAttempts = 10;

void set_flags(int fd, int add) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | add);
}
void set_cloexec(int fd) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Reads whatever `fd` has now; false once it reached its end.
bool drain(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // EIO on the terminal side means every program end is closed.
        return got < 0 && errno == EAGAIN;
    }
}

// Reads `fd` until its end, waiting in poll() for what is still to come, or
// until `give_up`: something the program started may still hold the pipe open.
void read_to_end(int fd, std::string& into, Clock::time_point give_up) {
    while (drain(fd, into)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now()).count();
        if (left <= 0) return;
        pollfd ready{fd, POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left));
    }
}

std::vector<std::string> child_environment(const RunSetup& setup) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TERM_PROGRAM=", 13) != 0) env.emplace_back(*entry);
    }
    if (setup.term_program) env.push_back("TERM_PROGRAM=" + *setup.term_program);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

struct termios cooked_mode(int fd) {
    struct termios mode {};
    tcgetattr(fd, &mode);
    mode.c_iflag |= ICRNL | IXON;
    mode.c_oflag |= OPOST | ONLCR;
    mode.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    tcsetattr(fd, TCSANOW, &mode);
    tcgetattr(fd, &mode);
    return mode;
}

// What is left in the terminal's input queue: read with the line discipline
// switched to raw, since a cooked terminal only reports whole lines.
std::string unread_input(int terminal) {
    struct termios raw {};
    tcgetattr(terminal, &raw);
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminal, TCSANOW, &raw);
    std::string left;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;
        left.append(buffer, static_cast<size_t>(got));
    }
    return left;
}

}  // namespace

bool same_mode(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

namespace {

// One run; `late` is set when this terminal could not keep up with the
// program: it saw the query only once the program had already given the
// terminal its mode back (it stopped waiting for an answer), or it wrote a
// piece of its answer long after the piece was due.
RunResult run_once(const RunSetup& setup, bool& late) {
    RunResult result;
    int master = -1;
    int terminal = -1;
    if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return result;
    result.mode_before = cooked_mode(terminal);
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    if (setup.stdout_nonblocking) set_flags(out_pipe[1], O_NONBLOCK);
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    set_cloexec(master);
    set_cloexec(terminal);

    std::vector<std::string> argv_text{VISTREL_PATH};
    argv_text.insert(argv_text.end(), setup.args.begin(), setup.args.end());
    std::vector<std::string> env_text = child_environment(setup);
    std::vector<char*> argv = pointers(argv_text);
    std::vector<char*> envp = pointers(env_text);

    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        // A test run started in the background has SIGINT ignored, which the
        // program would rightly keep: start it as a terminal would.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaction(sig, &default_action, nullptr);
        if (login_tty(terminal) != 0) _exit(126);
        dup2(err_pipe[1], STDERR_FILENO);
        if (!setup.stdout_to_terminal) dup2(out_pipe[1], STDOUT_FILENO);
        if (!setup.stdin_from_terminal) dup2(null_in, STDIN_FILENO);
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(null_in);
    set_flags(master, O_NONBLOCK);
    set_flags(out_pipe[0], O_NONBLOCK);
    set_flags(err_pipe[0], O_NONBLOCK);

    std::deque<ReplyPiece> pending;  // pieces not yet due
    Clock::time_point next_due{};
    std::string to_write;
    const Clock::time_point limit = Clock::now() + kRunLimit;
    const Clock::time_point read_stdout_from = Clock::now() + std::chrono::milliseconds(setup.stdout_read_delay_ms);
    // The wait blocks until the program writes, ends, or a piece of the
    // answer falls due; a pipe that reached its end (standard output goes
    // to the terminal, or the program closed it) is no longer watched, or
    // every wait would return at once.
    const int ended_fd = kelvane::test_support::process_descriptor(pid);
    bool out_open = true;
    bool err_open = true;
    int status = 0;
    bool ended = false;
    while (!ended) {
        if (!result.timed_out && Clock::now() > limit) {
            kill(pid, SIGKILL);
            result.timed_out = true;
        }
        const bool read_stdout = Clock::now() >= read_stdout_from;
        Clock::time_point wake = result.timed_out ? Clock::time_point::max() : limit;
        if (!pending.empty()) wake = std::min(wake, next_due);
        if (!read_stdout) wake = std::min(wake, read_stdout_from);
        // Without a descriptor for the program's end, look for it every 5 ms.
        if (ended_fd < 0) wake = std::min(wake, Clock::now() + std::chrono::milliseconds(5));
        int timeout = -1;
        if (wake != Clock::time_point::max()) {
            const auto until = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
            timeout = static_cast<int>(std::max<long>(0, until));
        }
        pollfd fds[4] = {{master, static_cast<short>(POLLIN | (to_write.empty() ? 0 : POLLOUT)), 0},
                         {read_stdout && out_open ? out_pipe[0] : -1, POLLIN, 0},
                         {err_open ? err_pipe[0] : -1, POLLIN, 0},
                         {ended_fd, POLLIN, 0}};
        poll(fds, 4, timeout);
        drain(master, result.terminal_bytes);
        if (read_stdout && out_open) out_open = drain(out_pipe[0], result.piped_stdout);
        if (err_open) err_open = drain(err_pipe[0], result.err);

        if (!result.query_seen && result.terminal_bytes.find(kQueryFrame) != std::string::npos) {
            result.query_seen = true;
            tcgetattr(terminal, &result.mode_at_query);
            if ((result.mode_at_query.c_lflag & ICANON) != 0) late = true;
            if (setup.signal_on_query != 0) kill(pid, setup.signal_on_query);
            pending.assign(setup.reply.begin(), setup.reply.end());
            if (!pending.empty()) next_due = Clock::now() + std::chrono::milliseconds(pending.front().delay_ms);
        }
        while (!pending.empty() && Clock::now() >= next_due) {
            if (Clock::now() > next_due + kLatePiece) late = true;
            to_write += pending.front().bytes;
            pending.pop_front();
            if (!pending.empty()) next_due = Clock::now() + std::chrono::milliseconds(pending.front().delay_ms);
        }
        while (!to_write.empty()) {
            const ssize_t put = write(master, to_write.data(), to_write.size());
            if (put <= 0) break;
            to_write.erase(0, static_cast<size_t>(put));
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    // A real terminal knows nothing of the program's end: the rest of its
    // answer still arrives, and must find nobody left to read it only if the
    // program already took it.
    while (!pending.empty() && !result.timed_out) {
        std::this_thread::sleep_until(next_due);
        to_write += pending.front().bytes;
        pending.pop_front();
        if (!pending.empty()) next_due = Clock::now() + std::chrono::milliseconds(pending.front().delay_ms);
    }
    const ssize_t put = to_write.empty() ? 0 : write(master, to_write.data(), to_write.size());
    to_write.erase(0, put > 0 ? static_cast<size_t>(put) : 0);
    // Everything the program wrote before it ended is already buffered.
    drain(master, result.terminal_bytes);
    const Clock::time_point give_up = Clock::now() + kRunLimit;
    read_to_end(out_pipe[0], result.piped_stdout, give_up);
    read_to_end(err_pipe[0], result.err, give_up);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (ended_fd >= 0) close(ended_fd);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
    tcgetattr(terminal, &result.mode_after);
    // Bytes the full input queue would not even take are unread all the same.
    result.unread_input = unread_input(terminal) + to_write;
    close(terminal);
    close(master);
    result.output = parse_terminal_output(setup.stdout_to_terminal ? result.terminal_bytes : result.piped_stdout);
    return result;
}

}  // namespace

RunResult run_vistrel(const RunSetup& setup) {
    // A loaded machine can hold this process back past the program's waits:
    // such a run shows only that, and the program runs again. A program that
    // never waits as it should shows it in every run, and the last is returned.
    for (int attempt = 1;; ++attempt) {
        bool late = false;
        RunResult result = run_once(setup, late);
        if (!late || attempt == kAttempts) return result;
    }
}

}  // namespace vistrel_test
