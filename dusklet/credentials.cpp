/*
 * Issues and recognises credentials texts made of a fixed prefix, 32 hex digits of random token, a
 * dot and 8 hex digits of a check value computed over everything before the dot. issue_credentials
 * builds such a text, and credentials_recognised recomputes the check from the text alone, so the
 * two share no state.
 */
#include "dusklet/credentials.h"

#include "dusklet/hex.h"
#include "platform/random_source.h"

#include <array>
#include <cstdint>

namespace kelvane::dusklet {
namespace {

constexpr std::string_view kPrefix = "dusklet-v1.";
constexpr size_t kTokenBytes = 16;
constexpr size_t kTokenHex = kTokenBytes * 2;
constexpr size_t kCheckHex = 8;
// 11 prefix characters, 32 token digits, 1 dot and 8 check digits make 52.
constexpr size_t kLength = kPrefix.size() + kTokenHex + 1 + kCheckHex;

uint32_t check_value(std::string_view signed_part) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : signed_part) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h ^ 0x5d0c1e7bu;
}

}  // namespace

bool issue_credentials(SecretText& out) {
    std::array<uint8_t, kTokenBytes> token{};
    std::array<char, kLength + 1> text{};
    bool ok = platform::random_bytes(token.data(), token.size());
    // When the random source fails, `out` is left untouched and false is returned.
    if (ok) {
        size_t at = 0;
        for (char c : kPrefix) text[at++] = c;
        hex_encode(token.data(), token.size(), text.data() + at);
        at += kTokenHex;
        uint32_t check = check_value(std::string_view(text.data(), at));
        text[at++] = '.';
        hex_encode_u32(check, text.data() + at);
        out.assign(std::string_view(text.data(), kLength));
    }
    // Both buffers are wiped on success and failure alike, so the token does not stay on the
    // stack.
    wipe_bytes(token.data(), token.size());
    wipe_bytes(text.data(), text.size());
    return ok;
}

bool credentials_recognised(std::string_view text) {
    // The length is checked first, which keeps every fixed-offset substr below in range.
    if (text.size() != kLength || text.substr(0, kPrefix.size()) != kPrefix) return false;
    std::string_view token = text.substr(kPrefix.size(), kTokenHex);
    if (!is_lower_hex(token) || text[kPrefix.size() + kTokenHex] != '.') return false;
    std::string_view check = text.substr(kPrefix.size() + kTokenHex + 1);
    if (!is_lower_hex(check)) return false;
    std::array<char, kCheckHex> expected{};
    hex_encode_u32(check_value(text.substr(0, kPrefix.size() + kTokenHex)), expected.data());
    // The check is compared as text, so it must match the hex digits hex_encode_u32 writes
    // exactly.
    return check == std::string_view(expected.data(), expected.size());
}

}  // namespace kelvane::dusklet
