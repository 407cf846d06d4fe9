/*
 * Percent-encodes text in two ways. url_encode keeps only the unreserved characters and suits one
 * query value. encode_request_target escapes only bytes that cannot stand in a request line and
 * leaves an already built target as written.
 */
#include "rivulo/web/url_encode.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr char hex[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void append_escape(std::string& out, unsigned char c) {
    out.push_back('%');
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 0x0F]);
}

}  // namespace

std::string url_encode(std::string_view value) {
    std::string out;
    // Reserves the worst case, three output bytes per input byte.
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        // The byte is taken as unsigned so that high bytes split into valid table indices: 0xE2
        // becomes "%E2".
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out.push_back(ch);
        } else {
            append_escape(out, c);
        }
    }
    return out;
}

std::string encode_request_target(std::string_view target) {
    std::string out;
    // Most targets need no escape, so the input length is the expected size.
    out.reserve(target.size());
    for (const char ch : target) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x21 && c <= 0x7E) {
            out.push_back(ch);
        } else {
            append_escape(out, c);
        }
    }
    return out;
}

}  // namespace kelvane::plugin::rivulo
