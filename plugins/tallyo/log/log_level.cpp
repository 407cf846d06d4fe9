#include "tallyo/log/log_level.h"

#include <array>

namespace kelvane::plugin::tallyo {

namespace {

// The markers by precedence: the first one present decides the level.
struct Marker {
    std::string_view text;
    LogLevel level;
};
constexpr std::array<Marker, 12> kMarkers{{
    {"ERROR", LogLevel::error},
    {"[E]", LogLevel::error},
    {" ERR ", LogLevel::error},
    {"WARN", LogLevel::warning},
    {"[W]", LogLevel::warning},
    {" WRN ", LogLevel::warning},
    {"INFO", LogLevel::info},
    {"[I]", LogLevel::info},
    {" INF ", LogLevel::info},
    {"DEBUG", LogLevel::debug},
    {"[D]", LogLevel::debug},
    {" DBG ", LogLevel::debug},
}};

bool marker_at(std::string_view text, size_t pos, size_t marker) {
    return text.substr(pos, kMarkers[marker].text.size()) == kMarkers[marker].text;
}

}  // namespace

// One pass over the line noting which markers start where, instead of one
// search per marker: most lines hold none of the error markers, and twelve
// full scans of every line would dominate loading a large log.
LogLevel classify_level(std::string_view text) {
    size_t best = kMarkers.size();
    const auto note = [&](size_t pos, size_t marker) {
        if (marker < best && marker_at(text, pos, marker)) best = marker;
    };
    for (size_t pos = 0; pos < text.size() && best != 0; ++pos) {
        switch (text[pos]) {
            case 'E':
                note(pos, 0);
                break;
            case '[':
                note(pos, 1);
                note(pos, 4);
                note(pos, 7);
                note(pos, 10);
                break;
            case ' ':
                note(pos, 2);
                note(pos, 5);
                note(pos, 8);
                note(pos, 11);
                break;
            case 'W':
                note(pos, 3);
                break;
            case 'I':
                note(pos, 6);
                break;
            case 'D':
                note(pos, 9);
                break;
            default:
                break;
        }
    }
    return best < kMarkers.size() ? kMarkers[best].level : LogLevel::other;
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
