#include "rivulo/plugin/legacy_secrets.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "plugin_support/plugin_config.h"
#include "plugin_support/state_json.h"
#include "plugin_support/vault.h"
#include "rivulo/model/plugin_log.h"

namespace kelvane::plugin::rivulo {

std::string scrub_config_secrets(const char* section, std::span<const CredentialKey> keys) {
    if (section == nullptr || *section == '\0') return {};
    nlohmann::json parsed = nlohmann::json::parse(section, nullptr, false, false);
    if (parsed.is_discarded() || !parsed.is_object()) return section;
    for (CredentialKey key : keys) parsed.erase(credential_key_name(key));
    return compact_json(parsed);
}

namespace {

enum class LegacyMove : uint8_t { absent, in_vault, failed };

// Moves one plaintext credential of `section` into the vault. A non-empty
// vault value is newer (set by a command since) and is kept; either way the
// key is then safely in the vault.
LegacyMove move_legacy_secret(HostApi host, const Logger& log, const char* section, CredentialKey key) {
    const char* name = credential_key_name(key);
    std::string plaintext = json_find_string(section, name, "");
    if (plaintext.empty()) return LegacyMove::absent;

    std::string current;
    const bool vault_has_value = vault_get_credential(host, key, &current) == 1 && !current.empty();
    wipe_text(current);
    if (vault_has_value) {
        log.infof("Legacy config secret %s is already in the vault; keeping the vault's value", name);
        wipe_text(plaintext);
        return LegacyMove::in_vault;
    }

    const std::optional<int32_t> result = host.vault_set(kCredentialNamespace, name, plaintext.c_str());
    wipe_text(plaintext);
    if (result == 1) {
        log.infof("Migrated legacy config secret: %s -> vault", name);
        return LegacyMove::in_vault;
    }
    const std::string reason = !result || *result == -1 ? vault_error_text(host) : "unexpected status";
    log.warnf("Failed to migrate %s: %s. Plaintext retained.", name, reason.c_str());
    return LegacyMove::failed;
}

// Writes the section back without the keys now in the vault.
void scrub_moved_secrets(HostApi host, const Logger& log, const char* section,
                         const std::vector<CredentialKey>& in_vault) {
    const std::string scrubbed = scrub_config_secrets(section, in_vault);
    // Only what is really gone from the text counts: a section that is not
    // an object, or a key nested below the top level, keeps its plaintext.
    int removed = 0;
    std::vector<const char*> remaining;
    for (CredentialKey key : in_vault) {
        const char* name = credential_key_name(key);
        if (json_find_string(scrubbed.c_str(), name, "").empty()) {
            ++removed;
        } else {
            remaining.push_back(name);
        }
    }
    if (removed > 0) {
        const Status written = PluginConfig(host, kPluginName).write_text(scrubbed, ConfigWrite::replace);
        if (written) {
            log.infof("Scrubbed %d legacy plaintext secrets from config", removed);
        } else {
            log.warnf("Could not write the scrubbed config (%s): %d legacy secrets stay in plaintext",
                      written.reason().c_str(), removed);
        }
    }
    for (const char* name : remaining) {
        log.warnf("Legacy secret %s could not be removed from the config: plaintext stays", name);
    }
}

}  // namespace

void migrate_legacy_secrets(HostApi host, const char* section) {
    const Logger log = plugin_logger(host);
    std::vector<CredentialKey> in_vault;
    int attempted = 0;
    int failed = 0;
    for (CredentialKey key : kCredentialKeys) {
        const LegacyMove move = move_legacy_secret(host, log, section, key);
        if (move == LegacyMove::absent) continue;
        ++attempted;
        if (move == LegacyMove::in_vault) in_vault.push_back(key);
        else ++failed;
    }
    if (attempted == 0) return;

    if (!in_vault.empty()) scrub_moved_secrets(host, log, section, in_vault);
    if (failed > 0) {
        log.warnf("Config scrub kept %d/%d legacy secrets that failed to migrate", failed, attempted);
    }
}

}  // namespace kelvane::plugin::rivulo
