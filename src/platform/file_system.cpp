/*
 * Makes folders, sizes files, copies a file into a newly made one, and tells whether a path exists
 * and what it resolves to. copy_to_new_file opens the source, creates the target exclusively and
 * streams the bytes through copy_all, which writes with write_all. Any failure after the target
 * was made removes the target.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/fd_io.h"

namespace kelvane::platform {

namespace {

constexpr size_t kCopyBlock = 65536;

// Every byte of `from` into `to`; false on a read or write error.
bool copy_all(int from, int to) {
    // One 64 KiB buffer on the stack per call.
    std::array<char, kCopyBlock> buffer;
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!write_all(to, buffer.data(), static_cast<size_t>(n))) return false;
    }
}

}  // namespace

bool make_dir(const std::string& path) {
    // 0777 is narrowed by the umask: with umask 022 the folder gets 0755.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    struct stat info {};
    // EEXIST alone is not enough: a file of that name, not a folder, gives false.
    return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<uint64_t> readable_file_size(const std::string& path) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open, and fstat checks the file
    // actually opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

NewFileCopy copy_to_new_file(const std::string& source, const std::string& target) {
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return NewFileCopy::failed;
    // O_EXCL: whatever already has the name (a link included) is not opened.
    const int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (to < 0) {
        const bool exists = errno == EEXIST;
        ::close(from);
        return exists ? NewFileCopy::exists : NewFileCopy::failed;
    }
    bool ok = copy_all(from, to);
    ::close(from);
    // A write error can first be reported by close, so a failed close also counts as a failed
    // copy.
    if (::close(to) != 0) ok = false;
    if (ok) return NewFileCopy::copied;
    ::unlink(target.c_str());
    return NewFileCopy::failed;
}

bool path_exists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link whose target is missing gives false.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string real_path(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path head(path);
    fs::path tail;
    while (!head.empty()) {
        char resolved[PATH_MAX];
        // realpath on the shrinking head: "/a/b/new/f" with only /a/b present resolves "/a/b" and
        // appends "new/f".
        if (::realpath(head.c_str(), resolved) != nullptr) {
            return tail.empty() ? std::string(resolved) : (fs::path(resolved) / tail).lexically_normal().string();
        }
        const fs::path parent = head.parent_path();
        if (parent == head) break;
        tail = tail.empty() ? head.filename() : head.filename() / tail;
        head = parent;
    }
    return path;
}

}  // namespace kelvane::platform
