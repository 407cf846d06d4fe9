#include "tallyo/log/log_level.h"

#include <algorithm>

#include "tallyo/log/log_markers.h"

namespace kelvane::plugin::tallyo {

// One pass over the line looking only at key letters, instead of one search
// per marker: twelve full scans of every line would dominate loading a large log.
LogLevel classify_level(std::string_view text) {
    int best = kNoMarker;
    for (size_t pos = 0; pos < text.size() && best != 0; ++pos) {
        if (!is_marker_key(text[pos])) continue;
        best = std::min(best, marker_at_key(text, pos));
    }
    return marker_level(best);
}

uint32_t level_color(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return 0x8B8B8BFFu;
        case LogLevel::info:
            return 0x6BCB77FFu;
        case LogLevel::warning:
            return 0xFFD93DFFu;
        case LogLevel::error:
            return 0xFF6B6BFFu;
        case LogLevel::other:
            break;
    }
    return 0xCCCCCCFFu;
}

}  // namespace kelvane::plugin::tallyo
