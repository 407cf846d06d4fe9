#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane::platform {

// What a path names, for telling a person why it is no file to read.
enum class FileKind { regular, folder, pipe, device, socket, other };

// What one look at a path tells.
struct FileStatus {
    uint64_t size = 0;      // bytes; 0 for a folder
    uint64_t mtime_ns = 0;  // last modification, nanoseconds since the epoch
    bool is_dir = false;
    bool is_regular = false;
    FileKind kind = FileKind::other;
};

// The current directory, however long; nothing when it cannot be told.
std::optional<std::string> current_directory();

// One look at the path (links followed); nothing when it names nothing reachable.
std::optional<FileStatus> file_status(const std::string& path);

// A file opened for reading from its start. Nothing here waits: a FIFO
// without a writer opens at once and reads as empty until one writes, and a
// folder does not open.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Why the file did not open, as a person reads it ("no such file", "it is
    // a folder", "permission denied", else the system's own words); empty
    // when it is open.
    std::string open_failure() const;
    // A plain file rather than a FIFO, socket or device.
    bool is_regular() const { return regular_; }
    // The length when opened (0 unless regular).
    uint64_t size() const { return size_; }
    // Reads until `count` bytes arrived, the file ended or a read failed;
    // the count read, or -1 when a read failed before anything came.
    [[nodiscard]] int64_t read(void* out, size_t count);
    // As read(), from `offset` of a plain file, leaving the position read()
    // goes on from where it was: a file can be looked over before it is read
    // through.
    [[nodiscard]] int64_t read_at(uint64_t offset, void* out, size_t count) const;

private:
    int fd_ = -1;
    int open_errno_ = 0;
    bool regular_ = false;
    uint64_t size_ = 0;
};

}  // namespace kelvane::platform
