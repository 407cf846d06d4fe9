#pragma once
#include <span>
#include <string_view>

#include "devhost/cli/cli_verb.h"

namespace kelvane::devhost {

// Every command of every group, in the order --help lists them.
std::span<const CliVerb* const> cli_verbs();
// The command of that name ("exit" is quit), or null.
const CliVerb* find_cli_verb(std::string_view name);

}  // namespace kelvane::devhost
