#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "lumetta/plugin/fx_plugin_state.h"
#include "plugin_support/host_api.h"
#include "plugin_support/param_annotations.h"

namespace kelvane::plugin::lumetta {

inline constexpr const char* kParamsWindowTitle = "Shader Parameters";
inline constexpr int32_t kParamsWindowWidth = 300;

// 20 pixels per uniform plus 90, kept within 120..500.
int32_t params_window_height(size_t uniform_count);

// The slider ranges of an effect's uniforms by full name: a built-in's from
// the "@param" comments of its own sources, an external file's from the
// positional "@param" annotations in the file as it is now; none for others.
std::map<std::string, ParamRange> slider_ranges(HostApi host, const FxPluginState& state, uint32_t effect);

// Replaces any open parameter window with one for `effect`, one slider per
// "u_" uniform the host lists; a toast instead when it lists none.
void open_params_window(HostApi host, FxPluginState& state, uint32_t effect, const std::string& name);

// The windows' change callback: sets the uniform on the effect the window shows.
void on_param_changed(KelvaneHost* host, int32_t window, const char* key, const char* value_text);

// "lumetta.params": opens the window for the focused pane's effect (or the
// current one), or closes it when it already shows that effect.
void cmd_toggle_params(KelvaneHost* host, void* user);

}  // namespace kelvane::plugin::lumetta
