#include "platform/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/fd_io.h"

namespace kelvane::platform {
namespace {

// A holder removes its file as it lets go; a process that opened the file
// just before may lock what is no longer under the name, and tries again.
constexpr int kAttempts = 8;
constexpr size_t kHolderBytes = 512;

LockAttempt failed(const std::string& what) {
    return {LockOutcome::failed, what + " (" + std::strerror(errno) + ")"};
}

// The holder's line, as far as it is written: the first line, without
// anything a terminal would act on.
std::string holder_line(int fd) {
    std::array<char, kHolderBytes> buffer{};
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), 0);
    std::string line;
    for (ssize_t i = 0; i < got; ++i) {
        const char c = buffer[static_cast<size_t>(i)];
        if (c == '\n') break;
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) line += c;
    }
    return line;
}

bool same_file_still_named(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
           opened.st_dev == named.st_dev;
}

}  // namespace

LockAttempt ProcessLock::acquire(const std::string& path, const std::string& holder) {
    release();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return failed("cannot open " + path);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            LockAttempt result =
                busy ? LockAttempt{LockOutcome::held_by_another, holder_line(fd)} : failed("cannot lock " + path);
            ::close(fd);
            return result;
        }
        if (!same_file_still_named(fd, path)) {
            ::close(fd);
            continue;
        }
        // What the last holder wrote goes: it ended without letting go.
        const std::string line = holder + "\n";
        if (::ftruncate(fd, 0) != 0 || !write_all(fd, line.data(), line.size())) {
            LockAttempt result = failed("cannot write " + path);
            ::unlink(path.c_str());
            ::close(fd);
            return result;
        }
        path_ = path;
        fd_ = fd;
        return {LockOutcome::held, {}};
    }
    return {LockOutcome::failed, path + " was removed and made again while it was being locked"};
}

void ProcessLock::release() {
    if (fd_ < 0) return;
    // Removed while still held: whoever opens the name next makes a new file.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool lock_held_by_a_process(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A lock free now is taken for this moment only and let go with the file.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::string this_process_label() {
    std::array<char, 4096> buffer{};
    const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    std::string program = got > 0 ? std::string(buffer.data(), static_cast<size_t>(got)) : std::string();
    const size_t slash = program.find_last_of('/');
    if (slash != std::string::npos) program.erase(0, slash + 1);
    const std::string pid = "process " + std::to_string(::getpid());
    return program.empty() ? pid : program + ", " + pid;
}

}  // namespace kelvane::platform
