#pragma once
// rivulo's binding to the plug-in skeleton: its identity and its one
// RivuloPlugin, which lives from init to shutdown. The entries are defined in
// rivulo_entry.cpp, the library's export in plugin_entry.cpp; the commands
// reach the object through object_command<RivuloEntry, ...>.
#include <cstdint>

#include "plugin_support/host_api.h"
#include "plugin_support/plugin_entry.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/plugin/rivulo_plugin.h"

namespace kelvane::plugin::rivulo {

struct RivuloEntry {
    using Object = RivuloPlugin;
    static constexpr PluginIdentity kIdentity = {kPluginName, "0.1.0", "Rivulo with yt-dlp resolver",
                                                 "Kelvane plug-in developers"};

    // 0 once the object is made, whatever its start found; -1 only when the
    // object cannot be allocated.
    static int32_t init(HostApi host);
    // The skeleton discards the object next.
    static void shutdown(HostApi host, RivuloPlugin& plugin);
    static void on_frame(HostApi host, RivuloPlugin& plugin, double dt);
    static const char* save_state(HostApi host, RivuloPlugin& plugin, int32_t pane);
    static void load_state(HostApi host, RivuloPlugin& plugin, int32_t pane, const char* text);
    static int32_t create_panel(HostApi host, RivuloPlugin& plugin);
};

}  // namespace kelvane::plugin::rivulo
