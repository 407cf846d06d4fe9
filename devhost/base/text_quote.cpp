#include "devhost/base/text_quote.h"

#include <cstdint>
#include <cstdio>

#include "plugin_support/utf8_repair.h"

namespace kelvane::devhost {
namespace {

void append_hex_byte(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
}

// A character of a valid UTF-8 sequence that a terminal acts on rather than
// shows: the C1 controls (U+0080-U+009F, CSI among them) and the bidirectional
// overrides and isolates (U+202A-U+202E, U+2066-U+2069), which would reorder
// the rest of the line. Its code point, or 0 for any other.
uint32_t acting_code_point(std::string_view sequence) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 2 && b(0) == 0xC2 && b(1) <= 0x9F) return 0x80u + (b(1) - 0x80u);
    if (sequence.size() == 3 && b(0) == 0xE2 && b(1) == 0x80 && b(2) >= 0xAA && b(2) <= 0xAE)
        return 0x2000u + (b(2) - 0x80u);
    if (sequence.size() == 3 && b(0) == 0xE2 && b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9)
        return 0x2040u + (b(2) - 0x80u);
    return 0;
}

// The length of the UTF-8 sequence a valid lead byte starts.
size_t sequence_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// A byte that stands for itself whatever the quoting: printable ASCII other
// than a quote and a backslash.
bool plain(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
}

void append_escaped(std::string& out, std::string_view text, bool quotes) {
    while (!text.empty()) {
        // Most of what is printed is plain: a run of it goes over as it is,
        // rather than a sequence at a time (a log holds megabytes).
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* stop = begin;
        while (stop != end && plain(*stop)) ++stop;
        if (stop != begin) {
            out.append(begin, static_cast<size_t>(stop - begin));
            text.remove_prefix(static_cast<size_t>(stop - begin));
            continue;
        }
        // A byte that starts no valid sequence is shown as its value, so the
        // bytes a plug-in gave can be read back from the output.
        if (utf8_valid_prefix_length(text.substr(0, 4)) == 0) {
            append_hex_byte(out, static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
            continue;
        }
        const char ch = text.front();
        const size_t length = sequence_length(static_cast<unsigned char>(ch));
        const std::string_view sequence = text.substr(0, length);
        text.remove_prefix(length);
        switch (ch) {
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '"':
            case '\\':
                if (quotes) out += '\\';
                out += ch;
                continue;
            default:
                break;
        }
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            append_hex_byte(out, c);
        } else if (const uint32_t acting = acting_code_point(sequence); acting != 0) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(acting));
            out += buf;
        } else {
            out += sequence;
        }
    }
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, false);
    return out;
}

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    append_escaped(out, text, true);
    return out + "\"";
}

std::string shell_word(std::string_view text) {
    constexpr std::string_view kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%";
    if (!text.empty() && text.find_first_not_of(kPlain) == std::string_view::npos) return std::string(text);
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace kelvane::devhost
