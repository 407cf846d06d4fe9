/*
 * Locates a key's value in JSON text by scanning characters rather than building a tree, one
 * scanner per JsonKeyMatch rule. find_json_key_value rejects a start past the end, then dispatches
 * to the scanner, each returning the offset just past the colon. find_json_key_opening repeats the
 * colon_adjacent search from each found value until one starts with the requested character.
 */
#include "plugin_support/json_key_search.h"

namespace kelvane {
namespace {

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the quoted key starts at `at` (the opening quote).
bool quoted_key_at(std::string_view text, size_t at, std::string_view key) {
    // The length test comes first so the later indexing stays in range; for text "ab":1, key ab
    // and at 0, 6 - 0 >= 4, the name matches and text[3] is the closing quote.
    return text.size() - at >= key.size() + 2 && text[at] == '"' && text.compare(at + 1, key.size(), key) == 0 &&
           text[at + 1 + key.size()] == '"';
}

// Past the end of the string token whose opening quote is at `at`.
size_t skip_string(std::string_view text, size_t at) {
    ++at;
    while (at < text.size() && text[at] != '"') at += (text[at] == '\\' && at + 1 < text.size()) ? 2u : 1u;
    // An unterminated string yields text.size(), which ends member_name's loop.
    return at < text.size() ? at + 1 : at;
}

std::optional<size_t> member_name(std::string_view text, std::string_view key, size_t from) {
    size_t p = from;
    while (p < text.size()) {
        if (text[p] != '"') {
            ++p;
            continue;
        }
        if (quoted_key_at(text, p, key)) {
            size_t after = p + key.size() + 2;
            while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
            if (after < text.size() && text[after] == ':') return after + 1;
        }
        // Whole strings are jumped, so text inside a string value is never taken as a key; a
        // key-equal string not followed by a colon is skipped the same way.
        p = skip_string(text, p);
    }
    return std::nullopt;
}

std::optional<size_t> spaced_colon(std::string_view text, std::string_view key, size_t from) {
    // Each step moves to the next quote only, so closing quotes and quotes inside values are tried
    // as key starts too.
    for (size_t at = text.find('"', from); at != std::string_view::npos; at = text.find('"', at + 1)) {
        if (!quoted_key_at(text, at, key)) continue;
        size_t after = at + key.size() + 2;
        while (after < text.size() && is_json_space(text[after])) ++after;
        if (after < text.size() && text[after] == ':') return after + 1;
    }
    return std::nullopt;
}

std::optional<size_t> next_colon(std::string_view text, std::string_view key, size_t from) {
    for (size_t at = text.find('"', from); at != std::string_view::npos; at = text.find('"', at + 1)) {
        if (!quoted_key_at(text, at, key)) continue;
        // The colon may lie anywhere after the key: in "k","b":1 with key k this finds b's colon
        // at 7 and returns 8.
        const size_t colon = text.find(':', at + key.size() + 2);
        // With no colon after the first match the search ends; later occurrences are not tried.
        if (colon == std::string_view::npos) return std::nullopt;
        return colon + 1;
    }
    return std::nullopt;
}

std::optional<size_t> colon_adjacent(std::string_view text, std::string_view key, size_t from) {
    for (size_t at = text.find('"', from); at != std::string_view::npos; at = text.find('"', at + 1)) {
        // colon may exceed the text; the bounds test runs before it is indexed.
        const size_t colon = at + key.size() + 2;
        if (quoted_key_at(text, at, key) && colon < text.size() && text[colon] == ':') return colon + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<size_t> find_json_key_value(std::string_view text, std::string_view key, JsonKeyMatch match,
                                          size_t from) {
    // from equal to the size is allowed and finds nothing, since every scanner stops at the end.
    if (from > text.size()) return std::nullopt;
    switch (match) {
        case JsonKeyMatch::colon_adjacent:
            return colon_adjacent(text, key, from);
        case JsonKeyMatch::next_colon:
            return next_colon(text, key, from);
        case JsonKeyMatch::spaced_colon:
            return spaced_colon(text, key, from);
        case JsonKeyMatch::member_name:
            break;
    }
    // Reached for member_name and for any value outside the four enumerators.
    return member_name(text, key, from);
}

std::optional<size_t> find_json_key_opening(std::string_view text, std::string_view key, char opening) {
    for (std::optional<size_t> value = find_json_key_value(text, key, JsonKeyMatch::colon_adjacent); value;
         value = find_json_key_value(text, key, JsonKeyMatch::colon_adjacent, *value)) {
        if (*value < text.size() && text[*value] == opening) return *value;
    }
    return std::nullopt;
}

}  // namespace kelvane
