// murmel's descriptor: every entry forwards to the one ChatApp, which lives
// from the loading of the library to its unloading.
#include "kelvane/plugin_api.h"
#include "murmel/app/chat_app.h"
#include "plugin_support/gl_loader.h"

namespace kelvane::plugin::murmel {
namespace {

ChatApp g_app(&create_lan_transport);

int32_t plugin_init(KelvaneHost* host) {
    if (!kelvane::load_gl()) {
        HostApi(host).log_error(kLogSource, "Failed to load GL");
        return -1;
    }
    return g_app.init(host);
}

void plugin_shutdown(KelvaneHost* host) {
    g_app.shutdown(host);
}

void plugin_on_frame(KelvaneHost* host, double dt) {
    g_app.update(host, dt);
}

PluginInfo* plugin_get_info(PluginInfo* info) {
    return ChatApp::get_info(info);
}

const char* plugin_save_state(KelvaneHost* host, int32_t pane) {
    return g_app.save_state(host, pane);
}

void plugin_load_state(KelvaneHost* host, int32_t pane, const char* text) {
    g_app.load_state(host, pane, text);
}

int32_t plugin_create_panel(KelvaneHost* host) {
    return g_app.create_panel(host);
}

const PluginDescriptor kDescriptor = {
    plugin_init,       plugin_shutdown,   plugin_on_frame,     plugin_get_info,
    plugin_save_state, plugin_load_state, plugin_create_panel,
};

}  // namespace
}  // namespace kelvane::plugin::murmel

KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() {
    return &kelvane::plugin::murmel::kDescriptor;
}
