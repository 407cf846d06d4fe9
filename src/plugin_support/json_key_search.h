#pragma once
// Finding a member's value in a JSON text by searching the text instead of
// parsing it, as the plug-ins read their small saved states, configuration
// sections and the host's lists. Each reader was written against one rule for
// where a key stands, and the texts stored by earlier versions are read back
// with the same rule, so the rules stay apart and each is named here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane {

enum class JsonKeyMatch : uint8_t {
    // The quoted key directly followed by a colon ("key":), the first such run
    // anywhere in the text, inside string values too.
    colon_adjacent,
    // The first quoted key anywhere in the text ("key"), then the next colon
    // anywhere after it.
    next_colon,
    // The quoted key, then JSON white space (blank, tab, line feed, carriage
    // return) and a colon; an occurrence not followed by them is passed over.
    spaced_colon,
    // A member name only: a string token that starts outside every other
    // string value and is followed by blanks or tabs and a colon, in any nesting.
    member_name,
};

// The offset just past the colon that ends the first match of `key` (given
// without quotes) at or after `from`; nothing when there is none. White space
// after the colon is left for the caller's own rule.
std::optional<size_t> find_json_key_value(std::string_view text, std::string_view key, JsonKeyMatch match,
                                          size_t from = 0);

// The offset of `opening` in the first run of the quoted key, a colon and
// `opening` ("key":" or "key":[), with nothing between them, anywhere in the text.
std::optional<size_t> find_json_key_opening(std::string_view text, std::string_view key, char opening);

}  // namespace kelvane
