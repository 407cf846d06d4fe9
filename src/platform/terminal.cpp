/*
 * Thin wrappers over isatty, ioctl, poll and read for terminal and pipe input; the waits and reads
 * retry after EINTR. A write path flushes a stdio stream before writing to its descriptor.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/fd_io.h"

namespace kelvane::platform {

bool stdin_is_terminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool is_terminal(int fd) {
    return isatty(fd) == 1;
}

size_t input_bytes_waiting(int fd) {
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<size_t>(count);
}

bool wait_for_input(int fd, int64_t timeout_ms) {
    // A fixed deadline keeps the total wait at timeout_ms across interrupted polls; once it has
    // passed, the remaining time is clamped to 0 and poll only looks.
    const int64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        const int64_t left = deadline - monotonic_ms();
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (entry.revents & POLLIN) != 0;
    }
}

int64_t read_some(int fd, void* out, size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, out, count);
        if (got < 0 && errno == EINTR) continue;
        // A non-blocking descriptor with nothing waiting reports EAGAIN, which is returned as 0,
        // like end of input.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return got;
    }
}

bool write_past_buffer(std::FILE* stream, const void* data, size_t count) {
    // Flushing first keeps bytes already buffered in the stream ahead of the direct write.
    if (std::fflush(stream) != 0) return false;
    return write_all(fileno(stream), static_cast<const char*>(data), count);
}

}  // namespace kelvane::platform
