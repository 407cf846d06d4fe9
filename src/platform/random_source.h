#pragma once
#include <cstddef>

namespace kelvane::platform {

// Fills `out` with bytes from the operating system's random source.
// Returns false when the source fails; the buffer must then not be used.
[[nodiscard]] bool random_bytes(void* out, size_t size);

}  // namespace kelvane::platform
