#pragma once
#include <string>

namespace kelvane::devhost {

// The program's --help: its options, then `commands` (command_help(): the
// commands of every group, which the arguments themselves need not know).
std::string usage_text(const std::string& commands);

}  // namespace kelvane::devhost
