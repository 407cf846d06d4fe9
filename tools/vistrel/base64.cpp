#include "vistrel/base64.h"

namespace kelvane::vistrel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both characters of every 12-bit value: two look-ups per three bytes.
struct PairTable {
    char pairs[4096][2];
    constexpr PairTable() : pairs() {
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = kAlphabet[i >> 6];
            pairs[i][1] = kAlphabet[i & 0x3F];
        }
    }
};
constexpr PairTable kPairs;

}  // namespace

void base64_encode_to(const uint8_t* bytes, size_t count, char* out) {
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        const char* high = kPairs.pairs[group >> 12];
        const char* low = kPairs.pairs[group & 0xFFF];
        out[0] = high[0];
        out[1] = high[1];
        out[2] = low[0];
        out[3] = low[1];
        out += 4;
    }
    const size_t rest = count - i;
    if (rest == 0) return;
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= uint32_t{bytes[i + 1]} << 8;
    *out++ = kAlphabet[(group >> 18) & 0x3F];
    *out++ = kAlphabet[(group >> 12) & 0x3F];
    *out++ = rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    *out = '=';
}

std::string base64_encode(const uint8_t* bytes, size_t count) {
    std::string text(base64_length(count), '\0');
    base64_encode_to(bytes, count, text.data());
    return text;
}

}  // namespace kelvane::vistrel
