/*
 * Reads files and facts about paths through POSIX calls. file_status makes one stat call and sorts
 * the mode into a FileKind. InputFile opens its path once in the constructor, keeps the descriptor
 * or the errno of a failed open, and closes the descriptor in its destructor. Its read moves the
 * file position, while read_at goes through pread at an explicit offset and leaves that position
 * alone, so the two can be mixed.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace kelvane::platform {
namespace {

uint64_t nanoseconds(const struct timespec& t) {
    // tv_sec 2 and tv_nsec 5 give 2000000005.
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

std::optional<std::string> current_directory() {
    // No length limit worth trusting: grow the buffer until it fits.
    for (size_t size = 256; size <= (size_t{1} << 20); size *= 2) {
        std::string buffer(size, '\0');
        if (::getcwd(buffer.data(), size) != nullptr) {
            // getcwd writes a terminated string into the larger buffer, and trimming at the first
            // null leaves just the path.
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<FileStatus> file_status(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStatus out;
    out.is_dir = S_ISDIR(st.st_mode);
    out.is_regular = S_ISREG(st.st_mode);
    // stat follows links, so a link never lands here; a mode that matches none of the tests keeps
    // FileKind::other.
    if (out.is_regular) out.kind = FileKind::regular;
    else if (out.is_dir) out.kind = FileKind::folder;
    else if (S_ISFIFO(st.st_mode)) out.kind = FileKind::pipe;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) out.kind = FileKind::device;
    else if (S_ISSOCK(st.st_mode)) out.kind = FileKind::socket;
    out.size = out.is_dir ? 0 : static_cast<uint64_t>(st.st_size);
    out.mtime_ns = nanoseconds(st.st_mtim);
    return out;
}

InputFile::InputFile(const std::string& path) {
    if (path.empty()) {
        // An empty path is reported as a missing file without any system call.
        open_errno_ = ENOENT;
        return;
    }
    // O_NONBLOCK lets a FIFO with no writer open at once instead of waiting for one.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) open_errno_ = errno;
    struct stat st {};
    // fstat on the open descriptor describes the very file opened, whatever the path names
    // afterwards.
    if (fd_ >= 0 && ::fstat(fd_, &st) != 0) open_errno_ = errno;
    else if (fd_ >= 0 && S_ISDIR(st.st_mode)) open_errno_ = EISDIR;
    // A failed fstat or a folder closes the descriptor, leaving is_open() false and open_errno_
    // holding the reason.
    if (fd_ >= 0 && open_errno_ != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) return;
    regular_ = S_ISREG(st.st_mode);
    size_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string InputFile::open_failure() const {
    if (fd_ >= 0) return {};
    switch (open_errno_) {
        case ENOENT:
        // ENOTDIR comes when a leading component of the path is not a folder.
        case ENOTDIR:
            return "no such file";
        case EISDIR:
            return "it is a folder";
        case EACCES:
        case EPERM:
            return "permission denied";
        default: {
            std::string text = std::strerror(open_errno_);
            // Read on after a colon, as the reasons above are.
            if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
            return text;
        }
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t InputFile::read(void* out, size_t count) {
    if (fd_ < 0) return -1;
    auto* bytes = static_cast<char*>(out);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd_, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        // A failure after some bytes returns those bytes as a short count instead of -1.
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t InputFile::read_at(uint64_t offset, void* out, size_t count) const {
    // pread takes an off_t, so an offset beyond its maximum cannot be asked for and gives -1.
    if (fd_ < 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return -1;
    auto* bytes = static_cast<char*>(out);
    size_t done = 0;
    while (done < count) {
        // offset + done moves the read point forward on each partial pread.
        const ssize_t got = ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && done == 0) return -1;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

}  // namespace kelvane::platform
