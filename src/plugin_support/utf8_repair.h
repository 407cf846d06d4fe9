#pragma once
// Making outside text safe to show: bytes read from files or pipes are not
// always UTF-8, but widgets, log lines and JSON writers expect it.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// truncated or overlong sequences, no surrogates, nothing above U+10FFFF.
bool utf8_is_valid(std::string_view text);

// Length of the longest prefix of `text` that is well-formed UTF-8.
size_t utf8_valid_prefix_length(std::string_view text);

// Appends `text` to `out` with every ill-formed part replaced by U+FFFD, one
// replacement per maximal ill-formed subpart (the usual practice of decoders,
// so a truncated sequence gives one U+FFFD and a lone byte gives one each).
void utf8_append_repaired(std::string& out, std::string_view text);

// `text` with every ill-formed part replaced by U+FFFD.
std::string utf8_repaired(std::string_view text);

inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

}  // namespace kelvane
