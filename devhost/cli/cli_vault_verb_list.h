#pragma once
#include "devhost/cli/cli_verb.h"

namespace kelvane::devhost {

// The commands on the host's vault. Each is described here, apart from its
// handler, so that a line is read and --help is written without the group:
// CliVaultVerbs runs them, from a table with a row for each, in this order.
inline constexpr CliVerb kVaultVerbs[] = {
    {"vault-delete", 2, 2, false, "vault-delete NAMESPACE KEY",
     "remove one vault entry (dump lists them; no value is ever shown)"},
};

}  // namespace kelvane::devhost
