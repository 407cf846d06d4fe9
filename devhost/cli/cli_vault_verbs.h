#pragma once
#include <span>

#include "devhost/cli/cli_verb_row.h"

namespace kelvane::devhost {

class CliOutput;
class Vault;

// The commands on the host's vault that a person needs where a plug-in
// cannot mend its own entry (a damaged seed it refuses to replace). They name
// entries and never show a value: what a secret holds stays with its plug-in.
class CliVaultVerbs {
public:
    CliVaultVerbs(Vault& vault, CliOutput& output) : vault_(vault), output_(output) {}

    // The group's commands, each with its handler (see run_cli_verb).
    static std::span<const CliVerbRow<CliVaultVerbs>> table();

private:
    void delete_entry(const CliCommand& c);

    Vault& vault_;
    CliOutput& output_;
};

}  // namespace kelvane::devhost
