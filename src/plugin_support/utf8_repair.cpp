#include "plugin_support/utf8_repair.h"

#include <cstdint>
#include <cstring>

namespace kelvane {

namespace {

// Length of the well-formed sequence starting at `pos`, or 0 when the bytes
// there are not one. `*maximal` receives how many bytes form the longest
// ill-formed start (at least 1) so the caller can skip exactly that.
size_t sequence_length(std::string_view text, size_t pos, size_t* maximal) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    *maximal = 1;
    if (lead < 0x80) return 1;
    size_t need = 0;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;  // overlong below U+10000
        if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (pos + k >= text.size()) return 0;
        const uint8_t c = byte(pos + k);
        const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        if (!ok) return 0;
        *maximal = k + 1;
    }
    return need + 1;
}

}  // namespace

size_t utf8_valid_prefix_length(std::string_view text) {
    size_t pos = 0;
    const size_t n = text.size();
    while (pos < n) {
        // ASCII runs are by far the most common: take them eight at a time.
        while (pos + 8 <= n) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + pos, sizeof word);
            if ((word & 0x8080808080808080ull) != 0) break;
            pos += 8;
        }
        if (pos >= n) break;
        size_t maximal = 0;
        const size_t len = sequence_length(text, pos, &maximal);
        if (len == 0) return pos;
        pos += len;
    }
    return n;
}

bool utf8_is_valid(std::string_view text) {
    return utf8_valid_prefix_length(text) == text.size();
}

void utf8_append_repaired(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const size_t good = utf8_valid_prefix_length(text);
        out.append(text.substr(0, good));
        text.remove_prefix(good);
        if (text.empty()) break;
        size_t maximal = 0;
        sequence_length(text, 0, &maximal);
        out.append(kUtf8Replacement);
        text.remove_prefix(maximal);
    }
}

std::string utf8_repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    utf8_append_repaired(out, text);
    return out;
}

}  // namespace kelvane
