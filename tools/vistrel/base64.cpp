#include "vistrel/base64.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Six bytes (two groups) at a time: one 8-byte load, four look-ups, one
// 8-byte store; the rest a group at a time.
void encode_scalar(const uint8_t* bytes, size_t count, char* out) {
    size_t i = 0;
    for (; i + 8 <= count; i += 6) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        const auto first = static_cast<uint32_t>(word >> 40);
        const auto second = static_cast<uint32_t>(word >> 16) & 0xFFFFFF;
        char chars[8];
        std::memcpy(chars + 0, kPairs.pairs[first >> 12], 2);
        std::memcpy(chars + 2, kPairs.pairs[first & 0xFFF], 2);
        std::memcpy(chars + 4, kPairs.pairs[second >> 12], 2);
        std::memcpy(chars + 6, kPairs.pairs[second & 0xFFF], 2);
        std::memcpy(out, chars, sizeof chars);
        out += 8;
    }
    for (; i + 3 <= count; i += 3) {
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        std::memcpy(out, kPairs.pairs[group >> 12], 2);
        std::memcpy(out + 2, kPairs.pairs[group & 0xFFF], 2);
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

#if defined(__x86_64__)
// 24 bytes become 32 characters at a time. Each 128-bit half of the register
// takes 12 bytes: the load starts 4 bytes early so that the upper half's 12
// bytes begin where that half does. A shuffle spreads every 3 bytes over 4,
// two multiplies move each 6-bit value into a byte of its own, and a
// 16-entry table adds the offset from a value's range of the alphabet to its
// character.
__attribute__((target("avx2"))) __m256i six_bit_values(__m256i in) {
    const __m256i spread =
        _mm256_shuffle_epi8(in, _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1,  //
                                                14, 15, 13, 14, 11, 12, 10, 11, 8, 9, 7, 8, 5, 6, 4, 5));
    const __m256i high =
        _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
    const __m256i low =
        _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
    return _mm256_or_si256(high, low);
}

__attribute__((target("avx2"))) __m256i characters_of(__m256i values) {
    // Offsets by range: 0-25 'A', 26-51 'a' - 26, 52-61 '0' - 52, 62 '+' - 62, 63 '/' - 63.
    const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0,  //
                                             65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
    return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
}

__attribute__((target("avx2"))) void encode_avx2(const uint8_t* bytes, size_t count, char* out) {
    size_t i = 0;
    if (count >= 32) {
        // The first block has nothing before it to load: it goes through a copy.
        alignas(32) uint8_t first[32] = {};
        std::memcpy(first + 4, bytes, 28);
        const __m256i chars = characters_of(six_bit_values(_mm256_load_si256(reinterpret_cast<const __m256i*>(first))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
        i = 24;
        out += 32;
        // Each load reads 4 bytes before the block and 4 after it.
        for (; i + 28 <= count; i += 24, out += 32) {
            const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i - 4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters_of(six_bit_values(in)));
        }
    }
    encode_scalar(bytes + i, count - i, out);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void base64_encode_to(const uint8_t* bytes, size_t count, char* out) {
#if defined(__x86_64__)
    if (kHasAvx2) return encode_avx2(bytes, count, out);
#endif
    encode_scalar(bytes, count, out);
}

std::string base64_encode(const uint8_t* bytes, size_t count) {
    std::string text(base64_length(count), '\0');
    base64_encode_to(bytes, count, text.data());
    return text;
}

}  // namespace kelvane::vistrel
