/*
 * Checks and cleans text with a strict UTF-8 decoder. is_frame_safe_value turns down any value
 * that could break an escape frame, and printable_name swaps unsafe bytes for '?' so the text can
 * be echoed. Both walk the text one code point at a time and step on by each decoded length.
 */
#include "vistrel/frame_text.h"

#include <cstddef>
#include <cstdint>

namespace kelvane::vistrel {
namespace {

struct CodePoint {
    int32_t value;  // -1 for a byte that starts no valid sequence
    size_t length;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
CodePoint decode_at(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[pos + i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    int32_t value = 0;
    int32_t minimum = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {-1, 1};
    }
    // A sequence cut off by the end of the text counts as one bad byte.
    if (text.size() - pos < length) return {-1, 1};
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(i);
        if ((next & 0xC0) != 0x80) return {-1, 1};
        // For E2 82 AC the value goes 0x2, then 0x82, then 0x20AC; that is at least 0x800, so the
        // result is U+20AC with length 3.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {-1, 1};
    return {value, length};
}

bool is_control(int32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

bool is_frame_safe_value(std::string_view value) {
    for (size_t pos = 0; pos < value.size();) {
        const CodePoint cp = decode_at(value, pos);
        if (cp.value < 0 || is_control(cp.value) || cp.value == ',' || cp.value == '=') {
            return false;
        }
        pos += cp.length;
    }
    return true;
}

std::string printable_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t pos = 0; pos < name.size();) {
        const CodePoint cp = decode_at(name, pos);
        // A bad byte gives one '?' and length 1, so decoding starts again at the very next byte.
        if (cp.value < 0 || is_control(cp.value)) {
            out.push_back('?');
        } else {
            out.append(name.substr(pos, cp.length));
        }
        pos += cp.length;
    }
    return out;
}

}  // namespace kelvane::vistrel
