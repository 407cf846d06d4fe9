#include "murmel/transport/display_name.h"

#include <cstdint>

#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `i` and its code point, or 0
// when the bytes there are not one (overlong forms, surrogates and values
// beyond U+10FFFF included).
size_t decode_one(std::string_view text, size_t i, uint32_t& code_point) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint32_t value = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    code_point = value;
    return length;
}

}  // namespace

std::string clean_display_name(std::string_view name) {
    std::string out;
    out.reserve(name.size() < 64 ? name.size() : 64);
    for (size_t i = 0; i < name.size() && out.size() <= kMaxPeerNameBytes;) {
        uint32_t code_point = 0;
        const size_t length = decode_one(name, i, code_point);
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (code_point < 0x20 || code_point == 0x7F) {
            // removed
        } else if (code_point >= 0x80 && code_point <= 0x9F) {
            out += kReplacement;
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
    out.resize(kelvane::utf8_cut_length(out, kMaxPeerNameBytes));
    return out;
}

}  // namespace kelvane::plugin::murmel
