#include "vistrel/terminal_probe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "vistrel/console_mode.h"

namespace kelvane::vistrel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPolls = 10;
constexpr milliseconds kPollInterval{10};
// Once an answer started: how long a pause ends it, and how long an escape
// sequence still waiting for its terminator may take to finish.
constexpr milliseconds kQuietGap{20};
constexpr milliseconds kReplyLimit{250};

size_t bytes_waiting(int fd) {
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<size_t>(count);
}

// Waits until input is readable or `timeout` passed; true when readable.
bool wait_readable(int fd, milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count() > 0 ? left.count() : 0));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (entry.revents & POLLIN) != 0;
    }
}

// Reads the terminal's answer to its end. The content is not judged, but an
// answer that opens an operating-system command (ESC ']') is read up to its
// terminator (BEL, or ESC '\'); anything else ends with a short pause.
void read_whole_reply(int fd) {
    const Clock::time_point limit = Clock::now() + kReplyLimit;
    char head[2] = {0, 0};
    size_t head_size = 0;
    char tail[2] = {0, 0};
    char buffer[4096];
    for (;;) {
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            const auto size = static_cast<size_t>(got);
            for (size_t i = 0; i < size && head_size < 2; ++i) head[head_size++] = buffer[i];
            tail[0] = size >= 2 ? buffer[size - 2] : tail[1];
            tail[1] = buffer[size - 1];
        }
        const bool command_open = head_size == 2 && head[0] == '\x1b' && head[1] == ']';
        const bool terminated = tail[1] == '\a' || (tail[0] == '\x1b' && tail[1] == '\\');
        if (command_open && terminated) return;
        const auto left = std::chrono::duration_cast<milliseconds>(limit - Clock::now());
        if (left.count() <= 0) return;
        if (!wait_readable(fd, command_open ? left : std::min(kQuietGap, left))) return;
    }
}

}  // namespace

bool kelvane_named_by_environment() {
    const char* program = std::getenv("TERM_PROGRAM");
    return program != nullptr && std::strcmp(program, "kelvane") == 0;
}

bool probe_graphics_support(FrameWriter& frames, int in_fd, int out_fd) {
    if (isatty(in_fd) == 0 || isatty(out_fd) == 0) return false;
    const RawInputMode raw(in_fd);
    frames.write_graphics_command(query_payload());
    for (int i = 0; i < kPolls; ++i) {
        if (wait_readable(in_fd, kPollInterval) && bytes_waiting(in_fd) > 0) {
            read_whole_reply(in_fd);
            return true;
        }
    }
    return false;
}

}  // namespace kelvane::vistrel
