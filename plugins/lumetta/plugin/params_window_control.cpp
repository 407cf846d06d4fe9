// FxPluginState's parameter window: the inputs gathered from the host and
// the effect's sources, the window's view and what its sliders do.
#include "lumetta/plugin/params_window_control.h"

#include <map>
#include <optional>
#include <vector>

#include "lumetta/effects/uniform_list.h"
#include "lumetta/files/param_ranges.h"
#include "lumetta/panel/params_window_view.h"
#include "lumetta/plugin/lumetta_plugin.h"
#include "lumetta/plugin/plugin_log.h"
#include "plugin_support/number_text.h"

namespace kelvane::plugin::lumetta {
namespace {

// Resetting the pointer destroys the ParamsWindow, whose destructor destroys the host window.
// params_effect is left for the caller to clear.
void close_params_window(FxPluginState& state) {
    state.params_window.reset();
}

// The focused pane's effect when it shows one, else the current effect.
uint32_t effect_to_tune(HostApi host, const FxPluginState& state) {
    // No focus becomes 0, which skips the pane lookup.
    const int32_t pane = host.get_focused_pane().value_or(0);
    if (pane >= 1) {
        auto applied = state.pane_effects.find(pane);
        // A recorded effect id of 0 counts as no effect, so the current effect is used instead.
        if (applied != state.pane_effects.end() && applied->second.effect_id != 0) return applied->second.effect_id;
    }
    // Requires a non-empty effects list; toggle_params_window checks this before calling.
    return state.effects[static_cast<size_t>(state.current_index)].id;
}

}  // namespace

void open_params_window(HostApi host, FxPluginState& state, uint32_t effect, const std::string& name) {
    // Closing first means an effect without parameters, or a refused window, ends with no window
    // open.
    close_params_window(state);
    std::optional<std::string> listed = host.get_effect_params(effect);
    // When the host lists nothing, a null list is parsed, which gives an empty vector and the
    // toast below.
    const std::vector<UniformInfo> uniforms = parse_uniform_list(listed ? listed->c_str() : nullptr);
    if (uniforms.empty()) {
        plugin_notifier(host).tell("No parameters for this effect", NoticeLevel::info);
        return;
    }
    const ParamsWindowView view = make_params_window_view(name, uniforms, slider_ranges(host, state, effect));
    auto window = std::make_unique<ParamsWindow>(plugin_log(host, 128), view,
                                                 &object_window_change<LumettaPlugin, &param_changed>);
    // ParamsWindow has already logged the refusal, and the state keeps no window.
    if (!window->created()) return;
    state.params_window = std::move(window);
    // params_effect is set only together with a window, so param_changed sends values to the
    // effect that window shows.
    state.params_effect = effect;
}

void toggle_params_window(HostApi host, FxPluginState& state) {
    if (state.effects.empty()) return;
    const uint32_t effect = effect_to_tune(host, state);
    const EffectEntry* entry = find_effect(state, effect);
    const std::string name = entry ? entry->name : std::string();
    // This toggles: it opens when no window is open or the window shows another effect, and closes
    // when it already shows this one.
    if (!state.params_window || state.params_effect != effect) {
        open_params_window(host, state, effect, name);
        return;
    }
    close_params_window(state);
    state.params_effect = 0;
}

void param_changed(HostApi host, FxPluginState& state, int32_t, std::string_view key, std::string_view value_text) {
    // Text that does not parse as a number sets 0.0. The window id is ignored, and key is the
    // uniform's full "u_" name taken from the slider.
    host.set_effect_param(state.params_effect, std::string(key).c_str(), leading_float(value_text).value_or(0.0f));
}

}  // namespace kelvane::plugin::lumetta
