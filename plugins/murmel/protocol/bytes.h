/*
 * Writes and reads 16-, 32- and 64-bit unsigned integers most significant byte first, so
 * put_u32_be of 0x01020304 gives bytes 01 02 03 04. No bounds are checked: each pointer must reach
 * 2, 4 or 8 bytes.
 */
#pragma once
// Byte sequences and the big-endian integer layout every murmel frame uses.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvane::plugin::murmel {

using Bytes = std::vector<uint8_t>;

inline void put_u16_be(uint8_t* out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
}

inline void put_u32_be(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline void put_u64_be(uint8_t* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

inline uint16_t get_u16_be(const uint8_t* in) {
    // The first byte is widened to unsigned before the shift so its bits are not lost.
    return static_cast<uint16_t>((static_cast<unsigned>(in[0]) << 8) | in[1]);
}

inline uint32_t get_u32_be(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | in[i];
    return v;
}

inline uint64_t get_u64_be(const uint8_t* in) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
    return v;
}

}  // namespace kelvane::plugin::murmel
