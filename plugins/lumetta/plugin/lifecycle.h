#pragma once
#include <cstdint>

#include "kelvane/plugin_api.h"

namespace kelvane::plugin::lumetta {

// The descriptor's entries (made by the plug-in skeleton). Every one but
// plugin_init returns at once while the plug-in object is missing.
int32_t plugin_init(KelvaneHost* host);
void plugin_shutdown(KelvaneHost* host);
void plugin_on_frame(KelvaneHost* host, double frame_seconds);
PluginInfo* plugin_get_info(PluginInfo* info);

// init, shutdown, on_frame and get_info; the other entries are null.
const PluginDescriptor& lumetta_descriptor();

}  // namespace kelvane::plugin::lumetta
