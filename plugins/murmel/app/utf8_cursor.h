#pragma once
// Composer cursors are byte offsets that must sit on a character boundary
// before anything is inserted at them.

#include <cstdint>
#include <string_view>

namespace kelvane::plugin::murmel {

// 0 for a negative cursor, the length for one past the end, else moved back
// to the first byte of the character it points into.
int32_t clamp_to_utf8_boundary(std::string_view text, int32_t cursor);

}  // namespace kelvane::plugin::murmel
