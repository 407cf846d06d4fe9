#pragma once
// The service credentials rivulo keeps in the host vault under
// "plugin/rivulo", and the thin wrappers through which the plug-in reads,
// tests, stores and deletes them. The wrappers pass the host's results on as
// they are (1, 0, -1 and whatever else a host returns), so the reports can
// tell a missing credential from a vault error. A host without the vault
// entries answers like a vault in error, whose text is "vault unavailable".
#include <array>
#include <cstdint>
#include <string>

#include "plugin_support/host_api.h"

namespace kelvane::plugin::rivulo {

inline constexpr const char* kCredentialNamespace = "plugin/rivulo";

enum class CredentialKey : uint8_t { youtube_api_key, twitch_client_id, twitch_app_access_token, soundcloud_client_id };

// In the order the plug-in reads, migrates and reports them.
inline constexpr std::array<CredentialKey, 4> kCredentialKeys = {
    CredentialKey::youtube_api_key, CredentialKey::twitch_client_id, CredentialKey::twitch_app_access_token,
    CredentialKey::soundcloud_client_id};

// "youtube_api_key", ...: the vault key and the legacy configuration key.
const char* credential_key_name(CredentialKey key);
// "YouTube API key", "Twitch client id", "Twitch app token", "SoundCloud
// client id": the credential as the person's messages name it.
const char* credential_plain_name(CredentialKey key);

// What a message about a secret just stored adds when the host keeps its
// vault only until it quits (started without a profile): that the secret
// goes then, and how to keep it. Empty when the vault keeps it.
std::string vault_lifetime_note(HostApi host);

// What a message about a secret just stored says of its effect: `now` (what
// uses it from now on, when the plug-in put it to use at once) with the
// vault's lifetime note; without `now`, that it applies when rivulo starts
// again, or, when the vault goes at quit, that it never will and how to keep it.
std::string stored_credential_effect(HostApi host, const std::string& now);

// 1 found (the value copied into `out` when given), 0 absent, -1 error, other
// host results passed on; `out` is left as it was unless the result is 1. The
// host's copy is wiped and released at once.
[[nodiscard]] int32_t vault_get_credential(HostApi host, CredentialKey key, std::string* out);
// 1 present, 0 absent, any other value an error.
[[nodiscard]] int32_t vault_has_credential(HostApi host, CredentialKey key);
// True when the host returned 1.
[[nodiscard]] bool vault_store_credential(HostApi host, CredentialKey key, const std::string& value);
[[nodiscard]] bool vault_delete_credential(HostApi host, CredentialKey key);
// The host's answer itself: 1 deleted, 0 there was no such entry, else an error.
int32_t vault_delete_credential_status(HostApi host, CredentialKey key);
// The vault's last error; empty when it gives none; "vault unavailable" when
// the host offers no vault.
std::string vault_error_text(HostApi host);

struct CredentialPresence {
    int32_t status = 0;       // 1 present, 0 absent, any other value an error
    std::string vault_error;  // taken right after the query when status is -1
};

[[nodiscard]] CredentialPresence query_credential_presence(HostApi host, CredentialKey key);

}  // namespace kelvane::plugin::rivulo
