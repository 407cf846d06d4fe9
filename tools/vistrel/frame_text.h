#pragma once
#include <string>
#include <string_view>

namespace kelvane::vistrel {

// Whether `value` can stand inside an escape frame as a field value: valid
// UTF-8 with no control character (C0, DEL, C1, raw or encoded), which a
// terminal would take as the end of the frame or as a command of its own, and
// neither ',' nor '=', which would split or add fields. A ';' can do neither
// once the frame's number is read, and travels unchanged.
bool is_frame_safe_value(std::string_view value);

// `name` fit to echo on a terminal: every control character and every byte
// that is not part of valid UTF-8 becomes '?'.
std::string printable_name(std::string_view name);

}  // namespace kelvane::vistrel
