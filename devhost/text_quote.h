#pragma once
#include <string>
#include <string_view>

namespace kelvane::devhost {

// The text in double quotes with quotes, backslashes and control characters
// escaped, so one value stays on one line of output.
std::string quote_text(std::string_view text);

}  // namespace kelvane::devhost
