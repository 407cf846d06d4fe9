#pragma once
// The commands that set credentials from the clipboard, clear them and report
// their presence. They need only the host, so they work whether or not the
// plug-in object exists (the skeleton's host_command); while it does, a key
// stored or cleared is put to use at once (apply_credential_now).
#include <string>

#include "plugin_support/host_api.h"
#include "rivulo/plugin/credential_vault.h"

namespace kelvane::plugin::rivulo {

// Stores the clipboard (trimmed, one pair of quotes stripped) under `key`.
// True once stored; an empty clipboard or a vault that refuses is said
// (notification and log) and gives false.
[[nodiscard]] bool store_credential_from_clipboard(HostApi host, CredentialKey key);
// True once deleted; a key that was not set, or a vault error, is said and gives false.
[[nodiscard]] bool delete_credential(HostApi host, CredentialKey key);
// The notice and log line of a key stored or cleared; `now` says what uses
// it from now on (empty: nothing until rivulo starts again).
void tell_credential_stored(HostApi host, CredentialKey key, const std::string& now);
void tell_credential_cleared(HostApi host, CredentialKey key, const std::string& now);

// The whole commands: store or delete, put to use, tell.
void set_credential_from_clipboard(HostApi host, CredentialKey key);
void clear_credential(HostApi host, CredentialKey key);

void cmd_set_youtube_api_key(HostApi host);
void cmd_set_twitch_client_id(HostApi host);
void cmd_set_twitch_app_access_token(HostApi host);
void cmd_set_soundcloud_client_id(HostApi host);
void cmd_clear_youtube_api_key(HostApi host);
void cmd_clear_twitch_client_id(HostApi host);
void cmd_clear_twitch_app_access_token(HostApi host);
void cmd_clear_soundcloud_client_id(HostApi host);
void cmd_credentials_status(HostApi host);

}  // namespace kelvane::plugin::rivulo
