#pragma once
// The commands that act on a panel: opening one, playing the address on the
// clipboard, the playback controls of the active session and the search-mode
// controls of the active panel. Each does nothing while there is no plug-in
// object, and the controls nothing (and say nothing) without a target.
#include <string>
#include <string_view>

#include "kelvane/plugin_api.h"

namespace kelvane::plugin::rivulo {

void cmd_open_panel(KelvaneHost* host, void* user);
void cmd_open_url_clipboard(KelvaneHost* host, void* user);
void cmd_pause_resume(KelvaneHost* host, void* user);
void cmd_stop(KelvaneHost* host, void* user);
void cmd_reload(KelvaneHost* host, void* user);
void cmd_quality_cycle(KelvaneHost* host, void* user);
void cmd_search_open(KelvaneHost* host, void* user);
void cmd_search_close(KelvaneHost* host, void* user);
void cmd_search_provider_cycle(KelvaneHost* host, void* user);
void cmd_search_live_only_toggle(KelvaneHost* host, void* user);

// Whether a clipboard text counts as an address: it begins with "http://",
// "https://" or "www." (letter case as written).
bool looks_like_url(std::string_view text);

}  // namespace kelvane::plugin::rivulo
