#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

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
  }
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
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

}  // namespace

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out) {
  const FileHandle file(path);
  if (!file.is_open()) return false;
  const off_t end = ::lseek(file.fd(), 0, SEEK_END);
  if (end <= 0 || ::lseek(file.fd(), 0, SEEK_SET) != 0) return false;
  const auto length = static_cast<size_t>(end);
  try {
    out.resize(length);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return read_fully(file.fd(), out.data(), length) == length;
}

bool read_file_header(const std::string& path, size_t limit, std::vector<uint8_t>& out) {
  const FileHandle file(path);
  if (!file.is_open()) return false;
  out.resize(limit);
  out.resize(read_fully(file.fd(), out.data(), limit));
  return true;
}

}  // namespace kelvane::vistrel
