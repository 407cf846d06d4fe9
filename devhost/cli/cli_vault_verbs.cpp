// The commands on the host's vault: removing an entry by its names.
#include "devhost/cli/cli_vault_verbs.h"

#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_output.h"
#include "devhost/cli/cli_vault_verb_list.h"
#include "devhost/services/vault.h"

namespace kelvane::devhost {

std::span<const CliVerbRow<CliVaultVerbs>> CliVaultVerbs::table() {
    using S = CliVaultVerbs;
    static constexpr CliVerbRow<S> kRows[] = {
        {"vault-delete", &S::delete_entry},
    };
    static_assert(rows_follow(kRows, kVaultVerbs));
    return kRows;
}

void CliVaultVerbs::delete_entry(const CliCommand& c) {
    const std::string entry = quote_text(c.args[0]) + " " + quote_text(c.args[1]);
    const VaultResult r = vault_.remove(c.args[0], c.args[1]);
    if (r.code == 1) {
        // Where it went from says whether a restart finds it gone: a file
        // keeps the removal, memory loses everything at quit anyway.
        return output_.say("removed the vault entry " + entry + " from " +
                           (vault_.kept_in_memory() ? std::string("the vault kept in memory (it lasts until quit)")
                                                    : vault_.file_path()));
    }
    if (r.code == 0) return output_.fail("the vault holds no entry " + entry + "; nothing was removed (see: dump)");
    output_.fail("cannot remove the vault entry " + entry + ": " + r.error);
}

}  // namespace kelvane::devhost
