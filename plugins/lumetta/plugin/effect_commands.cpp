/*
 * Runs the plug-in's five effect commands on FxPluginState and registers them with the host. Each
 * handler asks the host for the focused pane, attaches or detaches an effect there, and keeps
 * pane_effects in step with what it attached. It then reports the outcome as a toast.
 * current_index picks the effect in the cycling order, and pane_effects records each pane's effect
 * id and layer so that remove_from can detach exactly what was attached.
 */
#include "lumetta/plugin/effect_commands.h"

#include <string>

#include "lumetta/plugin/fx_plugin_state.h"
#include "lumetta/plugin/lumetta_plugin.h"
#include "lumetta/plugin/params_window_control.h"
#include "lumetta/plugin/plugin_log.h"
#include "plugin_support/command_table.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::lumetta {
namespace {

// Toasts are formatted into 128 bytes, terminator included.
constexpr size_t kToastBytes = 128;

// What an effect command on the focused pane says without one.
constexpr std::string_view kNoFocusedPane = "No terminal pane has the focus: click into one, then try again";

void toast(HostApi host, std::string_view text) {
    // The text is cut to 127 bytes on a UTF-8 boundary, so it fits the 128-byte toast buffer with
    // its terminator.
    plugin_notifier(host).tell(utf8_prefix(text, kToastBytes - 1), NoticeLevel::info);
}

// Requires a non-empty effects list and a valid current_index; every caller checks effects.empty()
// first. It overwrites the pane's record without detaching the old effect, so cycle removes before
// applying.
void apply_current(HostApi host, FxPluginState& state, int32_t pane) {
    const EffectEntry& entry = state.effects[static_cast<size_t>(state.current_index)];
    host.attach_effect(entry.id, pane, entry.layer, 0);
    state.pane_effects[pane] = PaneEffect{state.current_index, entry.layer, entry.id};
}

void remove_from(HostApi host, FxPluginState& state, int32_t pane) {
    auto it = state.pane_effects.find(pane);
    // A pane with no recorded effect is left alone and nothing is detached.
    if (it == state.pane_effects.end()) return;
    host.detach_effect(it->second.effect_id, pane, it->second.layer);
    state.pane_effects.erase(it);
}

void toggle_effect(HostApi host, FxPluginState& state) {
    if (state.effects.empty()) {
        plugin_log(host, 128).warn("toggle: no plugin or no effects");
        return;
    }
    // Panes are numbered from 1; no focus becomes 0 and is caught below.
    int32_t pane = host.get_focused_pane().value_or(0);
    if (pane < 1) {
        plugin_log(host, 128).warn("toggle: no focused pane");
        toast(host, kNoFocusedPane);
        return;
    }
    if (state.pane_effects.count(pane) == 0) {
        apply_current(host, state, pane);
        toast(host, state.effects[static_cast<size_t>(state.current_index)].name);
        return;
    }
    remove_from(host, state, pane);
    toast(host, "Effect OFF on pane " + std::to_string(pane));
}

void cycle(HostApi host, FxPluginState& state, int step) {
    if (state.effects.empty()) return;
    auto count = static_cast<int32_t>(state.effects.size());
    // Stepping back adds count - 1 instead of subtracting 1, so the sum never goes negative before
    // the modulo. With 4 effects, going back from 0 gives (0 + 3) % 4 = 3, and going forward from
    // 3 gives 4 % 4 = 0.
    state.current_index = (state.current_index + (step > 0 ? 1 : count - 1)) % count;
    int32_t pane = host.get_focused_pane().value_or(0);
    // Only a focused pane that already shows an effect switches to the new one; otherwise only the
    // current index moves.
    if (pane >= 1 && state.pane_effects.count(pane) != 0) {
        remove_from(host, state, pane);
        apply_current(host, state, pane);
    }
    // Copied: opening the window may not keep the list where it is.
    EffectEntry entry = state.effects[static_cast<size_t>(state.current_index)];
    // An open parameter window follows the new current effect.
    if (state.params_window) open_params_window(host, state, entry.id, entry.name);
    toast(host, "[" + std::to_string(state.current_index + 1) + "/" + std::to_string(count) + "] " + entry.name);
}

void next_effect(HostApi host, FxPluginState& state) {
    cycle(host, state, +1);
}

void prev_effect(HostApi host, FxPluginState& state) {
    cycle(host, state, -1);
}

void effects_off(HostApi host, FxPluginState& state) {
    int32_t pane = host.get_focused_pane().value_or(0);
    if (pane < 1) {
        toast(host, kNoFocusedPane);
        return;
    }
    if (state.pane_effects.count(pane) == 0) {
        toast(host, "Pane " + std::to_string(pane) + " shows no effect: nothing to remove");
        return;
    }
    remove_from(host, state, pane);
    toast(host, "All effects removed");
}

// Turns a handler into a host command callback that runs it on the plug-in object.
template <auto Handler>
constexpr CommandCallback on_object = &object_command<LumettaPlugin, Handler>;

// Each row gives the id, description, callback, a null entry and a default chord. "lumetta.off"
// has no chord.
const CommandSpec kCommands[] = {
    {"lumetta.toggle", "Toggle current shader effect on focused pane", on_object<&toggle_effect>, nullptr,
     "Ctrl+Shift+F"},
    {"lumetta.next", "Cycle to next shader effect", on_object<&next_effect>, nullptr, "Ctrl+Shift+]"},
    {"lumetta.prev", "Cycle to previous shader effect", on_object<&prev_effect>, nullptr, "Ctrl+Shift+["},
    {"lumetta.off", "Remove all shader effects from focused pane", on_object<&effects_off>, nullptr, nullptr},
    {"lumetta.params", "Open parameter tuning panel for current shader effect", on_object<&toggle_params_window>,
     nullptr, "Ctrl+Shift+;"},
};

}  // namespace

std::span<const CommandSpec> lumetta_commands() {
    return kCommands;
}

// Returns register_commands' status; LumettaPlugin::init ignores it.
Status register_lumetta_commands(HostApi host) {
    return register_commands(host, lumetta_commands());
}

}  // namespace kelvane::plugin::lumetta
