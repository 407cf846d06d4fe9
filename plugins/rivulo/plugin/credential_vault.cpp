/*
 * Wraps the host's vault calls for the four credentials, all kept under one namespace, and maps
 * each key to its vault name and to its name in messages. get, has and delete turn a missing host
 * entry into -1 and pass every other host result on, while store reports only whether the host
 * returned 1. Error text comes from the host's last error, or from a fixed phrase when any of the
 * five vault entries is missing. The lifetime helpers add to store messages what happens when the
 * vault lasts only until quit.
 */
#include "rivulo/plugin/credential_vault.h"

#include "plugin_support/vault.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr int32_t kVaultError = -1;

bool offers_vault(HostApi host) {
    // All five entries must be present; a host that offers only some of them is reported as having
    // no vault.
    return host.offers(&KelvaneHostTable::vault_set) && host.offers(&KelvaneHostTable::vault_get) &&
           host.offers(&KelvaneHostTable::vault_has) && host.offers(&KelvaneHostTable::vault_delete) &&
           host.offers(&KelvaneHostTable::vault_free);
}

}  // namespace

const char* credential_key_name(CredentialKey key) {
    switch (key) {
        case CredentialKey::youtube_api_key:
            return "youtube_api_key";
        case CredentialKey::twitch_client_id:
            return "twitch_client_id";
        case CredentialKey::twitch_app_access_token:
            return "twitch_app_access_token";
        case CredentialKey::soundcloud_client_id:
            return "soundcloud_client_id";
    }
    // Reached only for a value outside the enum, such as one produced by a cast.
    return "";
}

const char* credential_plain_name(CredentialKey key) {
    switch (key) {
        case CredentialKey::youtube_api_key:
            return "YouTube API key";
        case CredentialKey::twitch_client_id:
            return "Twitch client id";
        case CredentialKey::twitch_app_access_token:
            return "Twitch app token";
        case CredentialKey::soundcloud_client_id:
            return "SoundCloud client id";
    }
    return "";
}

std::string vault_lifetime_note(HostApi host) {
    if (!Vault(host).kept_only_until_quit()) return {};
    return ". The host keeps its vault in memory (it was started without a profile), so this lasts only until quit: "
           "start the host with a profile to keep it";
}

std::string stored_credential_effect(HostApi host, const std::string& now) {
    if (!now.empty()) return now + vault_lifetime_note(host);
    if (!Vault(host).kept_only_until_quit()) return "it applies when rivulo starts again";
    return "it would apply when rivulo starts again, but the host keeps its vault in memory (it was started without "
           "a profile), so it is gone by then: start the host with a profile to keep it";
}

int32_t vault_get_credential(HostApi host, CredentialKey key, std::string* out) {
    // A value that could not be handed back is never asked for.
    if (!host.offers(&KelvaneHostTable::vault_get) || !host.offers(&KelvaneHostTable::vault_free)) return kVaultError;
    char* raw = nullptr;
    // -1 when the host does not answer, which leaves raw null.
    const int32_t result = host.vault_get(kCredentialNamespace, credential_key_name(key), &raw).value_or(kVaultError);
    // Wiped and released whatever the result said.
    VaultValue value(host, raw);
    if (result == 1 && value.has_value() && out != nullptr) out->assign(value.view());
    return result;
}

int32_t vault_has_credential(HostApi host, CredentialKey key) {
    return host.vault_has(kCredentialNamespace, credential_key_name(key)).value_or(kVaultError);
}

bool vault_store_credential(HostApi host, CredentialKey key, const std::string& value) {
    // A host without vault_set gives 0 here, so a missing entry reads as a refused store.
    return host.vault_set(kCredentialNamespace, credential_key_name(key), value.c_str()).value_or(0) == 1;
}

bool vault_delete_credential(HostApi host, CredentialKey key) {
    return vault_delete_credential_status(host, key) == 1;
}

int32_t vault_delete_credential_status(HostApi host, CredentialKey key) {
    return host.vault_delete(kCredentialNamespace, credential_key_name(key)).value_or(-1);
}

std::string vault_error_text(HostApi host) {
    if (!offers_vault(host)) return "vault unavailable";
    return host.vault_last_error().value_or(std::string());
}

CredentialPresence query_credential_presence(HostApi host, CredentialKey key) {
    CredentialPresence presence;
    presence.status = vault_has_credential(host, key);
    // Error text is fetched only for -1, so 0, 1 and any other status leave vault_error empty.
    if (presence.status == kVaultError) presence.vault_error = vault_error_text(host);
    return presence;
}

}  // namespace kelvane::plugin::rivulo
