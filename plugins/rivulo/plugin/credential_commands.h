#pragma once
// The commands that set credentials from the clipboard, clear them and report
// their presence. They need only the host, so they work whether or not the
// plug-in object exists (the skeleton's host_command).
#include "plugin_support/host_api.h"
#include "rivulo/plugin/credential_vault.h"

namespace kelvane::plugin::rivulo {

// Stores the clipboard (trimmed, one pair of quotes stripped) under `key`.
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
