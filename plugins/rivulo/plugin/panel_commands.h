#pragma once
// The commands that act on a panel: opening one, playing the address on the
// clipboard, the playback controls of the active session and the search-mode
// controls of the active panel. Each runs on the plug-in object (the
// skeleton runs none while there is none), and the controls do nothing (and
// say nothing) without a target.
#include <string_view>

#include "plugin_support/host_api.h"
#include "rivulo/plugin/rivulo_plugin.h"

namespace kelvane::plugin::rivulo {

void cmd_open_panel(HostApi host, RivuloPlugin& plugin);
void cmd_open_url_clipboard(HostApi host, RivuloPlugin& plugin);
void cmd_pause_resume(HostApi host, RivuloPlugin& plugin);
void cmd_stop(HostApi host, RivuloPlugin& plugin);
void cmd_reload(HostApi host, RivuloPlugin& plugin);
void cmd_quality_cycle(HostApi host, RivuloPlugin& plugin);
void cmd_search_open(HostApi host, RivuloPlugin& plugin);
void cmd_search_close(HostApi host, RivuloPlugin& plugin);
void cmd_search_provider_cycle(HostApi host, RivuloPlugin& plugin);
void cmd_search_live_only_toggle(HostApi host, RivuloPlugin& plugin);

// Whether a clipboard text counts as an address: it begins with "http://",
// "https://" or "www." (letter case as written).
bool looks_like_url(std::string_view text);

}  // namespace kelvane::plugin::rivulo
