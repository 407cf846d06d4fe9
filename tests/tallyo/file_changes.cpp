/*
 * Test helpers that change a file on disk: one appends raw bytes to its end, the other empties a
 * file and then resizes it to a given length.
 */
#include "tests/tallyo/file_changes.h"

#include <filesystem>
#include <fstream>

namespace kelvane::plugin::tallyo::testing {

void append_to(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string make_sparse_file(const std::string& path, int64_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::error_code ec;
    // A failed resize is kept in ec and not reported; the path is returned either way.
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size), ec);
    return path;
}

}  // namespace kelvane::plugin::tallyo::testing
