#pragma once
#include <cstddef>

namespace kelvane::platform {

// Zeroes memory in a way the compiler may not drop as a dead store (SecureZeroMemory
// on Windows, explicit_bzero here). For secrets about to be released.
void wipe_memory(void* data, size_t size);

}  // namespace kelvane::platform
