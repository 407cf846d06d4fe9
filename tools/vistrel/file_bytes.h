#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvane::vistrel {

// A file's bytes. The buffer is not cleared before the read fills it: for a
// large image, zero-filling first would cost about as much as the read.
struct FileContent {
    struct Release {
        void operator()(uint8_t* buffer) const;
    };
    std::unique_ptr<uint8_t[], Release> bytes;
    size_t size = 0;

    const uint8_t* data() const { return bytes.get(); }
};

// The whole content of a file, raw. False when the file cannot be opened, has
// no known length or a length of 0, or cannot be read in full.
bool read_file_bytes(const std::string& path, FileContent& out);

// Up to `limit` bytes from the start of a file (fewer when it is shorter), and
// whether it is a plain file rather than a FIFO, socket or device. False only
// when the file cannot be opened.
bool read_file_header(const std::string& path, size_t limit, std::vector<uint8_t>& out, bool& regular);

}  // namespace kelvane::vistrel
