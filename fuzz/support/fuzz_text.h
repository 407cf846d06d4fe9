#pragma once
// Small helpers the fuzz targets share: cutting one input into the several
// texts a parser is handed, stopping on a broken property, and a plain
// reference reading of UTF-8 to check the tree's own (faster) one against.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::fuzz {

// Stops the run on a property that does not hold; libFuzzer keeps the input
// that broke it.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// What a host hands over as a C string: the text up to its first NUL.
inline std::string c_string(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

// The input as text.
inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The first `count - 1` pieces up to each line feed and the rest whole: a
// target that reads a one-line text (a saved state, a query) and a file reads
// them as lines, then the file. Missing pieces are empty.
inline std::vector<std::string_view> leading_lines(std::string_view text, size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            parts.push_back(text);
            text = {};
            continue;
        }
        parts.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    parts.push_back(text);
    return parts;
}

// Well-formed UTF-8 as the standard's table of byte sequences states it.
inline bool reference_utf8_valid(std::string_view text) {
    size_t i = 0;
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    while (i < text.size()) {
        const uint8_t b = byte(i);
        size_t length = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (b <= 0x7F) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            length = 3;
        } else if (b == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (b == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            length = 4;
        } else if (b == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        if (byte(i + 1) < low || byte(i + 1) > high) return false;
        for (size_t k = 2; k < length; ++k) {
            if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace kelvane::fuzz
