#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane::plugin::rivulo {

// The longest start of `text` of at most `max_bytes` bytes that does not end
// inside a UTF-8 character (it loses at most three bytes to the cut).
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace kelvane::plugin::rivulo
