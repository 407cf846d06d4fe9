#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::dusklet {

// Writes 2 * size lower-case hex digits (no NUL).
void hex_encode(const uint8_t* data, size_t size, char* out);
// Writes 8 lower-case hex digits, most significant first (no NUL).
void hex_encode_u32(uint32_t value, char* out);
bool is_lower_hex(std::string_view text);

}  // namespace kelvane::dusklet
