/*
 * Builds the table of entry points the host calls. Init loads the GL entry points, creates the
 * single plug-in object and registers its commands, and shutdown tears it down. The other entries
 * forward to the active plug-in and answer null or -1 while there is none. rivulo_descriptor hands
 * out the address of that static table.
 */
#include "rivulo/shell/plugin_descriptor.h"

#include <new>

#include "plugin_support/command_table.h"
#include "plugin_support/gl_loader.h"
#include "rivulo/panel/player_panel.h"
#include "rivulo/playback/plugin_log.h"
#include "rivulo/shell/gl_entry_points.h"
#include "rivulo/shell/panel_entry.h"
#include "rivulo/shell/plugin_commands.h"
#include "rivulo/shell/rivulo_plugin.h"

namespace kelvane::plugin::rivulo {
namespace {

int32_t plugin_init(KelvaneHost* host) {
    // Without a host there is nothing to register with or log to.
    if (host == nullptr) return -1;
    // Whether GL loaded is recorded even when loading fails; init goes on either way.
    set_gl_entry_points_loaded(load_gl());
    // nothrow new lets an allocation failure become -1 for the host instead of an exception.
    auto* plugin = new (std::nothrow) RivuloPlugin();
    if (plugin == nullptr) {
        plugin_logger(host).error("Failed to allocate the rivulo plug-in object");
        return -1;
    }
    set_active_plugin(plugin);
    // A new object has no panel yet: none was touched, none started an item.
    reset_touch_counter();
    last_playing_panel = -1;
    plugin->init(host);
    // Not read: a command the host refuses is simply not there, and nothing is logged for it.
    (void)register_commands(host, main_commands());
    (void)register_commands(host, spotify_commands());
    plugin_logger(host).info("Rivulo initialized");
    return 0;
}

void plugin_shutdown(KelvaneHost*) {
    // Does nothing when no plug-in is active, for example after a failed init.
    RivuloPlugin* plugin = active_plugin();
    if (plugin == nullptr) return;
    plugin->shutdown();
    // Cleared before the delete, so active_plugin never hands out the freed object.
    set_active_plugin(nullptr);
    delete plugin;
}

void plugin_on_frame(KelvaneHost*, double dt) {
    if (RivuloPlugin* plugin = active_plugin()) plugin->update(dt);
}

PluginInfo* plugin_get_info(PluginInfo* info) {
    if (info == nullptr) return nullptr;
    info->api_version = 16;
    info->name = kPluginName;
    info->version = "0.1.0";
    info->description = "Rivulo with yt-dlp resolver";
    info->author = "Kelvane plug-in developers";
    return info;
}

const char* plugin_save_state(KelvaneHost*, int32_t pane) {
    RivuloPlugin* plugin = active_plugin();
    // Null when no plug-in is active.
    return plugin != nullptr ? plugin->save_state(pane) : nullptr;
}

void plugin_load_state(KelvaneHost*, int32_t pane, const char* text) {
    if (RivuloPlugin* plugin = active_plugin()) plugin->load_state(pane, text);
}

int32_t plugin_create_panel(KelvaneHost*) {
    RivuloPlugin* plugin = active_plugin();
    if (plugin == nullptr) return -1;
    // The panel index is not passed on; the host only sees 0 for success or -1.
    return plugin->create_panel() >= 0 ? 0 : -1;
}

const PluginDescriptor kDescriptor = {
    plugin_init,       plugin_shutdown,   plugin_on_frame,     plugin_get_info,
    plugin_save_state, plugin_load_state, plugin_create_panel,
};

}  // namespace

const PluginDescriptor* rivulo_descriptor() {
    return &kDescriptor;
}

}  // namespace kelvane::plugin::rivulo
