#pragma once
// The bytes of a test file: a fixed pseudo-random sequence, so a chunk put at
// a wrong offset, lost or repeated never leaves the file looking right.

#include <cstddef>
#include <cstdint>
#include <string>

namespace murmel_test {

inline std::string pattern_bytes(size_t size) {
    std::string bytes(size, '\0');
    // Through a pointer: the test executables are built unoptimised, where a
    // string's iterator costs calls for every byte, and the files run to 16 MB.
    char* out = bytes.data();
    uint32_t x = 0x12345678;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

}  // namespace murmel_test
