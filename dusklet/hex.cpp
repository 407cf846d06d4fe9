/*
 * Encodes bytes and 32-bit values as lower-case hex into caller buffers, and checks that text is
 * nonempty lower-case hex.
 */
#include "dusklet/hex.h"

namespace kelvane::dusklet {
namespace {
constexpr char kDigits[] = "0123456789abcdef";
}

void hex_encode(const uint8_t* data, size_t size, char* out) {
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0f];
    }
}

void hex_encode_u32(uint32_t value, char* out) {
    // Fills from the last digit back, so 0x1a2b yields 00001a2b.
    for (int i = 7; i >= 0; --i) {
        out[i] = kDigits[value & 0x0fu];
        value >>= 4;
    }
}

bool is_lower_hex(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace kelvane::dusklet
