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

void migrate_legacy_secrets(HostApi host, const char* section) {
    const Logger log = plugin_logger(host);
    std::vector<CredentialKey> in_vault;
    int attempted = 0;
    int failed = 0;

    for (CredentialKey key : kCredentialKeys) {
        const char* name = credential_key_name(key);
        std::string plaintext = json_find_string(section, name, "");
        if (plaintext.empty()) continue;
        ++attempted;

        std::string current;
        const bool vault_has_value = vault_get_credential(host, key, &current) == 1 && !current.empty();
        wipe_text(current);
        if (vault_has_value) {
            log.infof("Legacy config secret %s is already in the vault; keeping the vault's value", name);
            in_vault.push_back(key);
            wipe_text(plaintext);
            continue;
        }

        const std::optional<int32_t> result = host.vault_set(kCredentialNamespace, name, plaintext.c_str());
        wipe_text(plaintext);
        if (result == 1) {
            log.infof("Migrated legacy config secret: %s -> vault", name);
            in_vault.push_back(key);
            continue;
        }
        ++failed;
        const std::string reason = !result || *result == -1 ? vault_error_text(host) : "unexpected status";
        log.warnf("Failed to migrate %s: %s. Plaintext retained.", name, reason.c_str());
    }
    if (attempted == 0) return;

    int removed = 0;
    if (!in_vault.empty()) {
        const std::string scrubbed = scrub_config_secrets(section, in_vault);
        // Only what is really gone from the text counts: a section that is not
        // an object, or a key nested below the top level, keeps its plaintext.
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
    if (failed > 0) {
        log.warnf("Config scrub kept %d/%d legacy secrets that failed to migrate", failed, attempted);
    }
}

}  // namespace kelvane::plugin::rivulo
