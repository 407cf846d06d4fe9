#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::vistrel {

// Up to `limit` bytes from the start of a file (fewer when it is shorter), and
// whether it is a plain file rather than a FIFO, socket or device. False only
// when the file cannot be opened, with the reason in `failure`.
[[nodiscard]] bool read_file_header(const std::string& path, size_t limit, std::vector<uint8_t>& out, bool& regular,
                                    std::string& failure);

}  // namespace kelvane::vistrel
