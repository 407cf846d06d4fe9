#pragma once
// Writing through a POSIX file descriptor, for the platform layer's own files.
#include <cstddef>

namespace kelvane::platform {

// Writes every byte, going on after interruptions and short writes, and
// waiting for room on a descriptor set not to wait; false on an error.
[[nodiscard]] bool write_all(int fd, const char* data, size_t size);

}  // namespace kelvane::platform
