#include "tests/vistrel/sample_files.h"

namespace vistrel_test {

std::vector<uint8_t> file_bytes(std::string_view magic, size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(size);
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = i < magic.size() ? static_cast<uint8_t>(magic[i]) : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

}  // namespace vistrel_test
