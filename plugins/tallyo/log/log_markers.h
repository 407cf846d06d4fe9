#pragma once
// The level markers a log line is classified by, and how to tell which marker
// (if any) a given byte of a text belongs to. Inline: the loader asks this for
// every marker letter of a large log.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tallyo/log/log_level.h"

namespace kelvane::plugin::tallyo {

struct Marker {
    std::string_view text;
    LogLevel level;
};

// By precedence: the first one present anywhere in a line decides its level.
inline constexpr std::array<Marker, 12> kMarkers{{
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

// A marker's place in kMarkers; kNoMarker when none. A line's level is that
// of its lowest marker.
inline constexpr int kNoMarker = static_cast<int>(kMarkers.size());

inline LogLevel marker_level(int marker) {
    return marker >= 0 && marker < kNoMarker ? kMarkers[static_cast<size_t>(marker)].level : LogLevel::other;
}

// Every marker holds one of these letters, at its start or one byte in; a
// line without any of them is `other`. Used to find the few places in a text
// where a marker can be.
inline bool is_marker_key(char c) {
    return c == 'E' || c == 'W' || c == 'I' || c == 'D';
}

namespace marker_detail {

// A marker as a 64-bit word: what eight bytes starting one before its key
// letter hold when the marker is there.
struct KeyWord {
    uint64_t mask = 0;
    uint64_t value = 0;
};

constexpr KeyWord key_word(const Marker& marker) {
    const std::string_view m = marker.text;
    // A marker opened by its key letter starts one byte into the word.
    const unsigned opens = m[0] != '[' && m[0] != ' ' ? 1 : 0;
    KeyWord w;
    for (size_t i = 0; i < m.size(); ++i) {
        const unsigned shift = static_cast<unsigned>(8 * (i + opens));
        w.mask |= uint64_t{0xFF} << shift;
        w.value |= uint64_t{static_cast<unsigned char>(m[i])} << shift;
    }
    return w;
}

inline constexpr std::array<KeyWord, kMarkers.size()> kKeyWords = [] {
    std::array<KeyWord, kMarkers.size()> words{};
    for (size_t i = 0; i < words.size(); ++i) words[i] = key_word(kMarkers[i]);
    return words;
}();

// The first of the three markers of key letter `c`, or kNoMarker.
inline int first_marker_of(char c) {
    switch (c) {
        case 'E':
            return 0;
        case 'W':
            return 3;
        case 'I':
            return 6;
        case 'D':
            return 9;
        default:
            return kNoMarker;
    }
}

inline bool marker_starts(std::string_view text, size_t pos, size_t marker) {
    const std::string_view m = kMarkers[marker].text;
    return pos <= text.size() && text.size() - pos >= m.size() && text.compare(pos, m.size(), m) == 0;
}

}  // namespace marker_detail

// The lowest marker whose key letter is the byte at `pos` of `text` (the
// marker starting there or one byte before); kNoMarker when none. Each key
// letter opens one marker ("ERROR") and sits one byte into two others ("[E]",
// " ERR "): those three, in precedence order, are all it can be part of; away
// from the text's ends one 8-byte word tells them apart. `text` may run past
// the line: no marker holds a line break, so none can match across one.
inline int marker_at_key(std::string_view text, size_t pos) {
    using namespace marker_detail;
    const int first = first_marker_of(text[pos]);
    if (first == kNoMarker) return kNoMarker;
    const auto f = static_cast<size_t>(first);
    if constexpr (std::endian::native == std::endian::little) {
        if (pos >= 1 && text.size() - pos >= 7) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + pos - 1, sizeof word);
            for (size_t m = f; m < f + 3; ++m) {
                if ((word & kKeyWords[m].mask) == kKeyWords[m].value) return static_cast<int>(m);
            }
            return kNoMarker;
        }
    }
    if (marker_starts(text, pos, f)) return first;
    if (pos == 0) return kNoMarker;
    if (marker_starts(text, pos - 1, f + 1)) return first + 1;
    if (marker_starts(text, pos - 1, f + 2)) return first + 2;
    return kNoMarker;
}

}  // namespace kelvane::plugin::tallyo
