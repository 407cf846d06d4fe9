#pragma once
// rivulo's command table and the handlers that need the plug-in object: the
// yt-dlp and credential status, the queue listing and the music-streaming
// login commands. Every row goes through the skeleton's guard: a handler on
// the object as object_command<RivuloEntry, ...> (nothing while there is
// none), one that needs only the host as host_command<RivuloEntry, ...>.
#include <span>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"
#include "rivulo/plugin/rivulo_plugin.h"

namespace kelvane::plugin::rivulo {

// The plug-in object (kept by the skeleton in PluginObject<RivuloPlugin>):
// null before plugin_init and after plugin_shutdown.
RivuloPlugin* active_plugin();
// A key just stored or cleared put to use by the plug-in object: what its
// search does now, in words; empty while there is no object.
std::string apply_credential_now(CredentialKey key);

void cmd_status(HostApi host, RivuloPlugin& plugin);
void cmd_queue_status(HostApi host, RivuloPlugin& plugin);
void cmd_spotify_login(HostApi host, RivuloPlugin& plugin);
// Says so when the object or its backend is missing.
void cmd_spotify_login_status(HostApi host);
void cmd_spotify_logout(HostApi host, RivuloPlugin& plugin);

// The main table, then the music-streaming commands, in registration order.
std::span<const CommandSpec> main_commands();
std::span<const CommandSpec> spotify_commands();

}  // namespace kelvane::plugin::rivulo
