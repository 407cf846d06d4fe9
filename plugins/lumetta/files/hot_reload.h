#pragma once
#include "lumetta/effects/effect_library.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::lumetta {

// Seconds of frame time between two looks at the shader folder.
inline constexpr double kReloadPollSeconds = 0.5;

// Run on every frame: every half second of frame time, loads new shader
// files and recompiles, in place, each external effect whose file changed.
// `log` and `notices` are the plug-in's.
void poll_shader_files(HostApi host, const Logger& log, const Notifier& notices, EffectLibrary& library,
                       double frame_seconds);

}  // namespace kelvane::plugin::lumetta
