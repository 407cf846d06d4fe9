#pragma once
#include "lumetta/plugin/fx_plugin_state.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::lumetta {

// Seconds of frame time between two looks at the shader folder.
inline constexpr double kReloadPollSeconds = 0.5;

// Run on every frame: every half second of frame time, loads new shader
// files and recompiles, in place, each external effect whose file changed.
void poll_shader_files(HostApi host, FxPluginState& state, double frame_seconds);

}  // namespace kelvane::plugin::lumetta
