#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::vistrel {

// The whole content of a file, raw. False when the file cannot be opened, has
// no known length or a length of 0, or cannot be read in full.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out);

// Up to `limit` bytes from the start of a file (fewer when it is shorter).
// False only when the file cannot be opened.
bool read_file_header(const std::string& path, size_t limit, std::vector<uint8_t>& out);

}  // namespace kelvane::vistrel
