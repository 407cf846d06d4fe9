// The plug-in's descriptor and its one command, on the DspPanelManager that
// lives from init to shutdown.
#include "plugin_support/plugin_entry.h"
#include "korvid/plugin/dsp_panel_manager.h"
#include "plugin_support/command_table.h"

namespace kelvane::plugin::korvid {
namespace {

constexpr const char* kPanelFailed = "Failed to create DSP panel";

// The manager logs its own failure line; the command adds one more.
void open_panel(DspPanelManager& manager) {
    if (manager.create_panel() < 0) manager.log().error(kPanelFailed);
}

}  // namespace

struct KorvidPlugin {
    using Object = DspPanelManager;
    static constexpr PluginIdentity kIdentity = {"korvid", "0.1.0", "DSP effect chain control panel",
                                                 "Kelvane plug-in developers"};

    // Succeeds also when the first panel was not created.
    static int32_t init(HostApi host) {
        DspPanelManager& manager = PluginObject<DspPanelManager>::create();
        manager.init(host);
        static const CommandSpec kCommands[] = {
            {"korvid.open_panel", "Open Korvid panel", &object_command<KorvidPlugin, &open_panel>, nullptr, nullptr},
        };
        // A refused command leaves the panel working; the host says why.
        (void)register_commands(host, kCommands);
        manager.log().info("Korvid plugin initialized");
        return 0;
    }

    // The panels go with the manager, which the skeleton discards next.
    static void shutdown(HostApi, DspPanelManager& manager) { manager.destroy_all(); }

    static void on_frame(HostApi, DspPanelManager& manager, double) { manager.update(); }

    static int32_t create_panel(HostApi, DspPanelManager& manager) { return manager.create_panel() >= 0 ? 0 : -1; }
};

}  // namespace kelvane::plugin::korvid

KELVANE_EXPORT_PLUGIN(kelvane::plugin::korvid::KorvidPlugin)
