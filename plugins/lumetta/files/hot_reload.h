#pragma once
#include "lumetta/effects/effect_library.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"

namespace kelvane::plugin::lumetta {

// Seconds of frame time between two looks at the shader folder.
inline constexpr double kReloadPollSeconds = 0.5;

// Run on every frame: every half second of frame time, loads new shader
// files and recompiles, in place, each external effect whose file changed.
// `log` is the plug-in's.
void poll_shader_files(HostApi host, const Logger& log, EffectLibrary& library, double frame_seconds);

}  // namespace kelvane::plugin::lumetta
