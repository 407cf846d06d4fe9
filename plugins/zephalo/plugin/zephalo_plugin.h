#pragma once
#include <cstdint>

#include "plugin_support/host_api.h"
#include "plugin_support/plugin_entry.h"
#include "zephalo/plugin/plugin_log.h"
#include "zephalo/plugin/visualizer_state.h"

namespace kelvane::plugin::zephalo {

// The skeleton's binding (plugin_entry.cpp): VisualizerState lives from a
// successful init to shutdown; a failed or disabled init discards it.
struct ZephaloPlugin {
    using Object = VisualizerState;
    static constexpr PluginIdentity kIdentity = {kPluginName, "0.1.0", "Real-time zephalo visualizer",
                                                 "Kelvane plug-ins"};
    // What save_state gives without a running plug-in, or for another pane.
    static constexpr const char* kNoState = "{}";

    [[nodiscard]] static int32_t init(HostApi host);
    static void shutdown(HostApi host, VisualizerState& s);
    static void on_frame(HostApi host, VisualizerState& s, double dt);
    static const char* save_state(HostApi host, VisualizerState& s, int32_t pane);
    static void load_state(HostApi host, VisualizerState& s, int32_t pane, const char* json);
};

}  // namespace kelvane::plugin::zephalo
