// The plug-in's descriptor and its one command.
#include <memory>

#include "kelvane/plugin_api.h"
#include "korvid/plugin/dsp_panel_manager.h"
#include "plugin_support/command_table.h"

namespace kelvane::plugin::korvid {
namespace {

// The plug-in object; null while the plug-in is not initialised.
DspPanelManager* g_manager = nullptr;

constexpr const char* kPanelFailed = "Failed to create DSP panel";

void cmd_open_panel(KelvaneHost*, void*) {
    if (g_manager != nullptr && g_manager->create_panel() < 0) g_manager->log().error(kPanelFailed);
}

const CommandSpec kCommands[] = {
    {"korvid.open_panel", "Open Korvid panel", &cmd_open_panel, nullptr, nullptr},
};

int32_t plugin_init(KelvaneHost* host) {
    // Without a host there is nothing to register with or log to.
    if (host == nullptr) return -1;
    g_manager = new DspPanelManager();
    g_manager->init(host);
    // Not read: a command the host refuses is simply not there, and nothing is logged for it.
    (void)register_commands(host, kCommands);
    g_manager->log().info("Korvid plugin initialized");
    return 0;
}

void plugin_shutdown(KelvaneHost*) {
    if (g_manager == nullptr) return;
    delete g_manager;
    g_manager = nullptr;
}

void plugin_on_frame(KelvaneHost*, double) {
    if (g_manager != nullptr) g_manager->update();
}

PluginInfo* plugin_get_info(PluginInfo* info) {
    info->api_version = kPluginApiVersion;
    info->name = "korvid";
    info->version = "0.1.0";
    info->description = "DSP effect chain control panel";
    info->author = "Kelvane plug-in developers";
    return info;
}

int32_t plugin_create_panel(KelvaneHost*) {
    if (g_manager == nullptr) return -1;
    return g_manager->create_panel() >= 0 ? 0 : -1;
}

const PluginDescriptor kDescriptor = {
    plugin_init, plugin_shutdown, plugin_on_frame, plugin_get_info, nullptr, nullptr, plugin_create_panel,
};

}  // namespace
}  // namespace kelvane::plugin::korvid

KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() {
    return &kelvane::plugin::korvid::kDescriptor;
}
