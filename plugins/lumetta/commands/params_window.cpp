/*
 * Builds and drives the parameter window for one effect. The host lists the effect's uniforms, and
 * slider ranges come from annotations in the effect's shader source: the built-in pass sources for
 * built-ins, or the effect's file read through the host for external effects. Only one window
 * exists at a time; state.params_window and state.params_effect record it, and on_param_changed
 * sends each slider change to the host for params_effect. cmd_toggle_params opens the window for
 * the focused pane's effect (or the current effect) and closes it when it already shows that
 * effect.
 */
#include "lumetta/commands/params_window.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "lumetta/commands/uniform_list.h"
#include "lumetta/effects/builtin_effects.h"
#include "lumetta/files/host_files.h"
#include "lumetta/plugin/plugin_log.h"

namespace kelvane::plugin::lumetta {
namespace {

// Every pass source of the built-in of that name; empty for other names.
std::vector<const char*> builtin_sources(const std::string& name) {
    // Single-pass built-ins are searched first, so a name found in both tables takes its
    // single-pass source.
    for (size_t i = 0; i < builtin_effect_count; ++i) {
        if (name == builtin_effects[i].name) return {builtin_effects[i].source};
    }
    for (size_t i = 0; i < multi_pass_effect_count; ++i) {
        const MultiPassEffect& row = multi_pass_effects[i];
        if (name != row.name) continue;
        std::vector<const char*> sources;
        // At most four passes are read, and null pass sources are skipped.
        for (int32_t p = 0; p < row.pass_count && p < 4; ++p) {
            if (row.sources[p]) sources.push_back(row.sources[p]);
        }
        return sources;
    }
    return {};
}

void add_ranges(std::map<std::string, ParamRange>& ranges, std::string_view source, ParamForm form) {
    // A later annotation of a name replaces an earlier one.
    for (const ParamAnnotation& a : parse_param_annotations(source)) {
        // Only annotations of the requested form count: built-in sources use keyed, external files
        // use positional.
        if (a.form == form) ranges[a.name] = a.range;
    }
}

const EffectEntry* entry_with_id(const FxPluginState& state, uint32_t id) {
    auto it =
        std::find_if(state.effects.begin(), state.effects.end(), [&](const EffectEntry& e) { return e.id == id; });
    return it == state.effects.end() ? nullptr : &*it;
}

}  // namespace

int32_t params_window_height(size_t uniform_count) {
    // Twenty per uniform plus 90, clamped to 120 to 500: 5 uniforms give 190, none give 120, and
    // 21 or more give 500. The cap at 1000 keeps the product small.
    size_t height = 20 * std::min<size_t>(uniform_count, 1000) + 90;
    return static_cast<int32_t>(std::clamp<size_t>(height, 120, 500));
}

std::map<std::string, ParamRange> slider_ranges(HostApi host, const FxPluginState& state, uint32_t effect) {
    std::map<std::string, ParamRange> ranges;
    const EffectEntry* entry = entry_with_id(state, effect);
    // Built-ins take ranges from their sources in the binary, never from a file.
    if (entry && entry->builtin) {
        for (const char* source : builtin_sources(entry->name)) add_ranges(ranges, source, ParamForm::keyed);
        return ranges;
    }
    // The first external entry of the id: its file as it is now.
    for (const EffectEntry& e : state.effects) {
        // For an unknown id or a non-built-in entry, the first entry with this id and a path is
        // used, and its file is read again on every call.
        if (e.id != effect || e.path.empty()) continue;
        std::string text = read_host_file(host, e.path);
        // An empty read gives no ranges, so every slider falls back to the default ParamRange.
        if (!text.empty()) add_ranges(ranges, text, ParamForm::positional);
        break;
    }
    return ranges;
}

void open_params_window(HostApi host, FxPluginState& state, uint32_t effect, const std::string& name) {
    // Any open window is closed first, so after "No parameters" no window is open.
    if (state.params_window >= 0) {
        host.destroy_window(state.params_window);
        state.params_window = -1;
    }
    std::optional<std::string> listed = host.get_effect_params(effect);
    // When the host lists nothing, null is passed to the parser.
    std::vector<UniformInfo> uniforms = parse_uniform_list(listed ? listed->c_str() : nullptr);
    if (uniforms.empty()) {
        host.show_notification("Lumetta", "No parameters for this effect", "info", 2, 0);
        return;
    }
    std::map<std::string, ParamRange> ranges = slider_ranges(host, state, effect);

    int32_t window =
        host.create_window(kParamsWindowTitle, kParamsWindowWidth, params_window_height(uniforms.size()), 1);
    // On failure the state keeps params_window at -1.
    if (window < 0) {
        plugin_log(host, 128).error("Failed to create params window");
        return;
    }
    state.params_window = window;
    state.params_effect = effect;
    host.window_add_label(window, name.c_str());
    host.window_add_separator(window);
    for (const UniformInfo& u : uniforms) {
        // Only uniforms named with "u_" get sliders, labelled without the prefix: "u_strength"
        // shows as "strength".
        if (!u.name.starts_with("u_")) continue;
        auto found = ranges.find(u.name);
        // An unannotated uniform gets the default ParamRange.
        ParamRange range = found != ranges.end() ? found->second : ParamRange{};
        std::string label = u.name.substr(2);
        host.window_add_slider(window, u.name.c_str(), label.c_str(), u.value, range.min, range.max, range.step);
    }
    host.set_window_change_callback(window, on_param_changed, nullptr);
    host.show_window(window);
}

void on_param_changed(KelvaneHost* raw_host, int32_t window, const char* key, const char* value_text) {
    (void)window;  // the window shows params_effect whichever id it has
    FxPluginState* state = fx_state();
    // Changes that arrive without a plugin state, key or value are dropped.
    if (!state || !key || !value_text) return;
    HostApi host(raw_host);
    // The slider's text value becomes a float through leading_float before it reaches the host.
    host.set_effect_param(state->params_effect, key, leading_float(value_text));
}

void cmd_toggle_params(KelvaneHost* raw_host, void* user) {
    (void)user;
    FxPluginState* state = fx_state();
    if (!state || state->effects.empty()) return;
    HostApi host(raw_host);
    int32_t pane = host.get_focused_pane().value_or(0);
    // The current effect is the default when the focused pane shows none.
    uint32_t effect = state->effects[static_cast<size_t>(state->current_index)].id;
    if (pane >= 1) {
        auto applied = state->pane_effects.find(pane);
        // A record with effect id 0 counts as no applied effect.
        if (applied != state->pane_effects.end() && applied->second.effect_id != 0) effect = applied->second.effect_id;
    }
    const EffectEntry* entry = entry_with_id(*state, effect);
    std::string name = entry ? entry->name : std::string();
    // Opens when no window exists or the window shows another effect; otherwise the call closes
    // the window and resets params_effect to 0.
    if (state->params_window < 0 || state->params_effect != effect) {
        open_params_window(host, *state, effect, name);
        return;
    }
    host.destroy_window(state->params_window);
    state->params_window = -1;
    state->params_effect = 0;
}

}  // namespace kelvane::plugin::lumetta
