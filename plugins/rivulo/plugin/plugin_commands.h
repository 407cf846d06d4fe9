#pragma once
// rivulo's command table and the handlers that need the plug-in object: the
// yt-dlp and credential status, the queue listing and the music-streaming
// login commands. Each handler reaches the object through the module global
// and does nothing (or says so) while there is none.
#include <span>

#include "kelvane/plugin_api.h"
#include "rivulo/plugin/rivulo_plugin.h"

namespace kelvane::plugin::rivulo {

// The plug-in object (kept by the skeleton in PluginObject<RivuloPlugin>):
// null before plugin_init and after plugin_shutdown.
RivuloPlugin* active_plugin();

void cmd_status(KelvaneHost* host, void* user);
void cmd_queue_status(KelvaneHost* host, void* user);
void cmd_spotify_login(KelvaneHost* host, void* user);
void cmd_spotify_login_status(KelvaneHost* host, void* user);
void cmd_spotify_logout(KelvaneHost* host, void* user);

// The main table, then the music-streaming commands, in registration order.
std::span<const CommandSpec> main_commands();
std::span<const CommandSpec> spotify_commands();

}  // namespace kelvane::plugin::rivulo
