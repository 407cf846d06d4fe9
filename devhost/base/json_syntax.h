#pragma once
// Where a text stops being JSON, said the way a person finds it in an editor.
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::devhost {

// Nothing when `text` is one valid JSON value; otherwise "line L, column C: "
// and the parser's account of what it met there (an empty text fails at line
// 1, column 1). Columns count bytes from 1.
std::optional<std::string> json_syntax_error(std::string_view text);

}  // namespace kelvane::devhost
