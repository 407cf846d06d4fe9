#include "vistrel/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kelvane::vistrel {
namespace {

class FileHandle {
public:
    // Non-blocking so that a FIFO without a writer cannot hang the run; a
    // directory counts as a file that cannot be opened.
    explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        struct stat info {};
        if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        regular_ = fd_ >= 0 && S_ISREG(info.st_mode);
    }
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool is_regular() const { return regular_; }

private:
    int fd_;
    bool regular_ = false;
};

// Reads until `count` bytes arrived, the file ended or a read failed.
size_t read_fully(int fd, uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, out + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// Large buffers are asked for in huge pages: faulting in a big image 4 KiB at
// a time as the read fills it costs more than the read itself.
uint8_t* allocate_for_read(size_t length) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (length < kHugePage) return static_cast<uint8_t*>(std::malloc(length));
    const size_t rounded = (length + kHugePage - 1) / kHugePage * kHugePage;
    void* bytes = std::aligned_alloc(kHugePage, rounded);
    if (bytes != nullptr) ::madvise(bytes, rounded, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(bytes);
}

}  // namespace

void FileContent::Release::operator()(uint8_t* buffer) const {
    std::free(buffer);
}

bool read_file_bytes(const std::string& path, FileContent& out) {
    const FileHandle file(path);
    if (!file.is_open()) return false;
    const off_t end = ::lseek(file.fd(), 0, SEEK_END);
    if (end <= 0 || ::lseek(file.fd(), 0, SEEK_SET) != 0) return false;
    const auto length = static_cast<size_t>(end);
    out.bytes.reset(allocate_for_read(length));
    out.size = out.bytes ? length : 0;
    return out.bytes && read_fully(file.fd(), out.bytes.get(), length) == length;
}

bool read_file_header(const std::string& path, size_t limit, std::vector<uint8_t>& out, bool& regular) {
    const FileHandle file(path);
    if (!file.is_open()) return false;
    regular = file.is_regular();
    out.resize(limit);
    out.resize(read_fully(file.fd(), out.data(), limit));
    return true;
}

}  // namespace kelvane::vistrel
