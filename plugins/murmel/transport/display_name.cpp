#include "transport/display_name.h"

#include <cstdint>

namespace kelvane::plugin::murmel {

std::string clean_display_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<uint8_t>(name[i]);
        if (c < 0x20 || c == 0x7F) continue;
        if (c == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<uint8_t>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

std::string_view cut_utf8(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t end = max_bytes;
    // Step back to the start of the sequence the cut would split. A sequence
    // has at most three continuation bytes, so text that is not UTF-8 (a run
    // of stray continuation bytes) costs at most three bytes, never the line.
    for (int step = 0; step < 3 && end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80; ++step) --end;
    return text.substr(0, end);
}

}  // namespace kelvane::plugin::murmel
