#include "plugin_support/json_string.h"

#include "plugin_support/hex_digit.h"
#include "plugin_support/utf8_repair.h"

namespace kelvane {
namespace {

void append_unicode_escape(std::string& out, unsigned char c) {
    out += "\\u00";
    out += hex_digit(c >> 4);
    out += hex_digit(c);
}

// The short escape a no_quotes text keeps for `c`, or 0.
char short_escape(char c) {
    switch (c) {
        case '\t':
            return 't';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        default:
            return 0;
    }
}

// The four hex digits at the start of `text`, or -1.
int32_t read_hex4(std::string_view text) {
    if (text.size() < 4) return -1;
    int32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

void append_utf8(std::string& out, uint32_t cp) {
    // Standard UTF-8 widths: 0xE9, for example, gives 0xC3 then 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes the \u escape whose 'u' is at `at`; returns how many characters it
// took from there, or 0 when no four hex digits follow.
size_t decode_unicode_escape(std::string_view text, size_t at, std::string& out) {
    // 'u' sits at at, so at + 1 is at most the size and substr stays valid.
    const int32_t first = read_hex4(text.substr(at + 1));
    if (first < 0) return 0;
    size_t used = 5;
    uint32_t cp = static_cast<uint32_t>(first);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        const std::string_view rest = text.substr(at + used);
        const int32_t second = rest.starts_with("\\u") ? read_hex4(rest.substr(2)) : -1;
        if (second >= 0xDC00 && second <= 0xDFFF) {
            // A high surrogate with a following low one combines: D83D and DE00 give 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600, taking 11 characters.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(second) - 0xDC00);
            used += 6;
        } else {
            // A lone high surrogate becomes U+FFFD and consumes only its own 5 characters.
            cp = 0xFFFD;
        }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        cp = 0xFFFD;
    }
    append_utf8(out, cp);
    return used;
}

char simple_escape(char e) {
    switch (e) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return e;  // \" \\ \/ and unknown escapes alike
    }
}

}  // namespace

std::string json_escape(std::string_view text, JsonEscapeStyle style) {
    // Invalid UTF-8 is escaped through its repaired copy.
    if (!utf8_is_valid(text)) return json_escape(utf8_repaired(text), style);
    const bool no_quotes = style == JsonEscapeStyle::no_quotes;
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // In no_quotes style a quote never gets a backslash, so the output contains no
        // backslash-quote pair.
        if (c == '"' && no_quotes) {
            append_unicode_escape(out, u);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (no_quotes && short_escape(c) != 0) {
            out += '\\';
            out += short_escape(c);
        } else if (u < 0x20) {
            append_unicode_escape(out, u);
        } else {
            out += c;
        }
    }
    return out;
}

JsonStringValue decode_json_string(std::string_view text) {
    JsonStringValue value;
    std::string& out = value.text;
    // Starts at 1, skipping text[0] without checking that it is a quote.
    size_t i = 1;
    while (i < text.size() && text[i] != '"') {
        // A backslash as the last character is copied as is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i++];
            continue;
        }
        const char e = text[i + 1];
        if (e == 'u') {
            // Without four hex digits the code falls through to simple_escape, which writes 'u'
            // and leaves the digits as plain text.
            if (const size_t used = decode_unicode_escape(text, i + 1, out)) {
                i += 1 + used;
                continue;
            }
        }
        out += simple_escape(e);
        i += 2;
    }
    // closed is true only when the loop stopped on a quote before the end.
    value.closed = i < text.size();
    return value;
}

}  // namespace kelvane
