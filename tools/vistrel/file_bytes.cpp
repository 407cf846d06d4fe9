/*
 * Reads a file's opening bytes through platform::InputFile, and whether it is a plain file.
 */
#include "vistrel/file_bytes.h"

#include "platform/file_access.h"

namespace kelvane::vistrel {

bool read_file_header(const std::string& path, size_t limit, std::vector<uint8_t>& out, bool& regular,
                      std::string& failure) {
    platform::InputFile file(path);
    if (!file.is_open()) {
        failure = file.open_failure();
        return false;
    }
    regular = file.is_regular();
    out.resize(limit);
    const int64_t got = file.read(out.data(), limit);
    // A failed read (a negative count) leaves the header empty, and the call still returns true.
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return true;
}

}  // namespace kelvane::vistrel
