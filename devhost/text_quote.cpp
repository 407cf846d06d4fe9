/*
 * Escapes text byte by byte so a value prints on one line: newline, carriage return and tab become
 * \n, \r and \t, other control bytes and DEL become \xNN, and bytes of 0x80 and up pass through.
 * quote_text also escapes quotes and backslashes and wraps the result in double quotes; shell_word
 * quotes a word for a POSIX shell.
 */
#include "devhost/text_quote.h"

#include <cstdio>

namespace kelvane::devhost {
namespace {

void append_escaped(std::string& out, std::string_view text, bool quotes) {
    for (char ch : text) {
        // Compared unsigned so bytes of 0x80 and up, negative when char is signed, are not taken
        // for control bytes.
        auto c = static_cast<unsigned char>(ch);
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
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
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
        // A single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace kelvane::devhost
