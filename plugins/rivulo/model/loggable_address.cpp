/*
 * Strips from addresses what must not reach the log. loggable_address drops the query, fragment
 * and user information of one address; loggable_text finds each scheme-prefixed address inside
 * free text and rewrites it through loggable_address; last_line picks the final line of program
 * output that is not blank.
 */
#include "rivulo/model/loggable_address.h"

#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::rivulo {
namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

bool ends_address(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '"':
        case '\'':
        case '<':
        case '>':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string loggable_address(std::string_view url, size_t max_bytes) {
    std::string_view kept = url.substr(0, url.find_first_of("?#"));
    std::string out;
    // User information sits between "scheme://" and the first '@' of the authority.
    const size_t scheme_end = kept.find("://");
    if (scheme_end != std::string_view::npos) {
        const size_t authority = scheme_end + 3;
        const size_t authority_end = kept.find('/', authority);
        // Only the authority is searched, up to the first slash or the end, so an '@' in the path
        // is kept; rfind takes the last '@', dropping everything before it.
        const size_t at = kept.substr(0, authority_end).rfind('@');
        // An '@' before "://" is not user information.
        if (at != std::string_view::npos && at >= authority) {
            out.append(kept.substr(0, authority));
            out.append(kept.substr(at + 1));
        }
    }
    // Without a scheme or user information, the kept text is used as is.
    if (out.empty()) out.assign(kept);
    out.resize(utf8_cut_length(out, max_bytes));
    return out;
}

std::string loggable_text(std::string_view text) {
    std::string out;
    size_t copied = 0;  // text before this is in `out`
    size_t from = 0;
    size_t mark;
    while ((mark = text.find("://", from)) != std::string_view::npos) {
        size_t begin = mark;
        while (begin > copied && is_scheme_char(text[begin - 1])) --begin;
        size_t end = mark + 3;
        while (end < text.size() && !ends_address(text[end])) ++end;
        if (begin == mark) {  // no scheme before the mark: not an address
            from = mark + 3;
            continue;
        }
        out.append(text.substr(copied, begin - copied));
        // npos as the limit leaves the address uncut.
        out += loggable_address(text.substr(begin, end - begin), std::string_view::npos);
        // The search resumes after the address, so a "://" inside it is not taken again.
        copied = from = end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string_view last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    const size_t start = text.find_last_of('\n');
    if (start != std::string_view::npos) text.remove_prefix(start + 1);
    return text;
}

}  // namespace kelvane::plugin::rivulo
