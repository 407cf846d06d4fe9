#pragma once
#include <string>
#include <string_view>

namespace kelvane::devhost {

// The text with line breaks, tabs and other control bytes written as \n, \r,
// \t or \xNN, each byte that is not part of valid UTF-8 as \xNN, and the C1
// controls and bidirectional overrides and isolates as \uNNNN: text that came
// from a plug-in or from input stays on one line, shows what it holds, and
// cannot drive or reorder the terminal it is printed on.
std::string escape_controls(std::string_view text);

// The text in double quotes with quotes and backslashes escaped, and all that
// escape_controls escapes, so one value stays on one line of output.
std::string quote_text(std::string_view text);

// The text as one word of a POSIX shell command a user can copy: as it is
// when the shell would take it so, else in single quotes.
std::string shell_word(std::string_view text);

}  // namespace kelvane::devhost
