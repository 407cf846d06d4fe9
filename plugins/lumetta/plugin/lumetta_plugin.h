#pragma once
#include <cstdint>

#include "lumetta/plugin/fx_plugin_state.h"
#include "lumetta/plugin/plugin_info.h"
#include "plugin_support/host_api.h"
#include "plugin_support/plugin_entry.h"

namespace kelvane::plugin::lumetta {

// The skeleton's binding: FxPluginState lives from a successful init to
// shutdown. Its descriptor, PluginEntry<LumettaPlugin>::descriptor(), has
// init, shutdown, on_frame and get_info; the other entries are null.
struct LumettaPlugin {
    using Object = FxPluginState;
    static constexpr PluginIdentity kIdentity = {
        kPluginName, "0.1.0", "Built-in post-processing shader effects with hot-reload", "Kelvane plug-in developers"};

    [[nodiscard]] static int32_t init(HostApi host);
    static void shutdown(HostApi host, FxPluginState& state);
    static void on_frame(HostApi host, FxPluginState& state, double frame_seconds);
};

}  // namespace kelvane::plugin::lumetta
