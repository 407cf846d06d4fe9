#include "rivulo/plugin/rivulo_entry.h"

#include <new>

#include "plugin_support/command_table.h"
#include "plugin_support/gl_loader.h"
#include "rivulo/plugin/gl_entry_points.h"
#include "rivulo/plugin/panel_entry.h"
#include "rivulo/plugin/plugin_commands.h"

namespace kelvane::plugin::rivulo {

int32_t RivuloEntry::init(HostApi host) {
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

void RivuloEntry::shutdown(HostApi, RivuloPlugin& plugin) {
    plugin.shutdown();
}

void RivuloEntry::on_frame(HostApi, RivuloPlugin& plugin, double dt) {
    plugin.update(dt);
}

const char* RivuloEntry::save_state(HostApi, RivuloPlugin& plugin, int32_t pane) {
    return plugin.save_state(pane);
}

void RivuloEntry::load_state(HostApi, RivuloPlugin& plugin, int32_t pane, const char* text) {
    plugin.load_state(pane, text);
}

int32_t RivuloEntry::create_panel(HostApi, RivuloPlugin& plugin) {
    return plugin.create_panel() >= 0 ? 0 : -1;
}

}  // namespace kelvane::plugin::rivulo
