#include "rivulo/plugin/plugin_descriptor.h"

#include <new>

#include "plugin_support/command_table.h"
#include "plugin_support/gl_loader.h"
#include "plugin_support/plugin_entry.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/plugin/gl_entry_points.h"
#include "rivulo/plugin/panel_entry.h"
#include "rivulo/plugin/plugin_commands.h"
#include "rivulo/plugin/rivulo_plugin.h"

namespace kelvane::plugin::rivulo {

// The skeleton's binding: RivuloPlugin lives from init to shutdown.
struct RivuloEntry {
    using Object = RivuloPlugin;
    static constexpr PluginIdentity kIdentity = {kPluginName, "0.1.0", "Rivulo with yt-dlp resolver",
                                                 "Kelvane plug-in developers"};

    static int32_t init(HostApi host) {
        set_gl_entry_points_loaded(load_gl());
        RivuloPlugin* plugin = nullptr;
        try {
            plugin = &PluginObject<RivuloPlugin>::create();
        } catch (const std::bad_alloc&) {
            plugin_logger(host).error("Failed to allocate the rivulo plug-in object");
            return -1;
        }
        // A new object has no panel yet: none was touched.
        reset_touch_counter();
        plugin->init(host);
        // Not read: a command the host refuses is simply not there, and
        // start-up goes on with the others whatever the host answered.
        (void)register_commands(host, main_commands());
        (void)register_commands(host, spotify_commands());
        plugin_logger(host).info("Rivulo initialized");
        return 0;
    }

    // The skeleton discards the object next.
    static void shutdown(HostApi, RivuloPlugin& plugin) { plugin.shutdown(); }
    static void on_frame(HostApi, RivuloPlugin& plugin, double dt) { plugin.update(dt); }
    static const char* save_state(HostApi, RivuloPlugin& plugin, int32_t pane) { return plugin.save_state(pane); }
    static void load_state(HostApi, RivuloPlugin& plugin, int32_t pane, const char* text) {
        plugin.load_state(pane, text);
    }
    static int32_t create_panel(HostApi, RivuloPlugin& plugin) { return plugin.create_panel() >= 0 ? 0 : -1; }
};

const PluginDescriptor* rivulo_descriptor() {
    return &PluginEntry<RivuloEntry>::descriptor();
}

}  // namespace kelvane::plugin::rivulo
