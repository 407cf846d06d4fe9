#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane::vistrel {

// Characters of the base64 text of `count` bytes (padding included).
constexpr size_t base64_length(size_t count) {
    return (count + 2) / 3 * 4;
}

// Writes the base64 text of `count` bytes (standard alphabet, '=' padding, no
// line breaks) to `out`, which holds at least base64_length(count) characters.
void base64_encode_to(const uint8_t* bytes, size_t count, char* out);

std::string base64_encode(const uint8_t* bytes, size_t count);

}  // namespace kelvane::vistrel
