#pragma once
// The command line of a Windows child process, quoted so that the Windows
// argument parser gives back exactly the arguments. Quoting touches only
// ASCII characters (blank, tab, quote, backslash), so it is done on UTF-8 and
// the whole line converted to UTF-16 afterwards.
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::platform {

// An argument that is not empty and has no blank, tab or double quote stays as
// it is; otherwise it is enclosed in double quotes, each quote inside gets a
// backslash, and backslashes before a quote or the closing quote are doubled.
std::string quote_windows_arg(std::string_view arg);

// Every argument quoted, joined with single blanks.
std::string build_command_line(const std::vector<std::string>& argv);

}  // namespace kelvane::platform
