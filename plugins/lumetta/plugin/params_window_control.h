#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "lumetta/plugin/fx_plugin_state.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::lumetta {

// Replaces any open parameter window with one for `effect`, one slider per
// "u_" uniform the host lists; a toast instead when it lists none.
void open_params_window(HostApi host, FxPluginState& state, uint32_t effect, const std::string& name);

// "lumetta.params": opens the window for the focused pane's effect (or the
// current one), or closes it when it already shows that effect.
void toggle_params_window(HostApi host, FxPluginState& state);

// A moved slider: sets the uniform on the effect the window shows, whichever
// window reports it.
void param_changed(HostApi host, FxPluginState& state, int32_t window, std::string_view key,
                   std::string_view value_text);

}  // namespace kelvane::plugin::lumetta
