/*
 * Implements the lumetta commands on the shared state returned by fx_state(): the effect list, the
 * current index, the map from pane to the effect attached there, and the params window. Toggle
 * attaches the current effect to the focused pane or detaches the one there; next and prev move
 * the current index with wrap-around, and a focused pane already showing an effect takes the new
 * one; off detaches. Every attach records its id and layer in pane_effects, and detach uses that
 * record, so it removes exactly what was attached even after the current index has moved. A
 * focused pane below 1 counts as no pane.
 */
#include "lumetta/commands/effect_commands.h"

#include <string>

#include "lumetta/commands/params_window.h"
#include "lumetta/plugin/fx_plugin_state.h"
#include "lumetta/plugin/plugin_log.h"
#include "plugin_support/command_table.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::lumetta {
namespace {

// Toasts are formatted into 128 bytes, terminator included.
constexpr size_t kToastBytes = 128;

void toast(HostApi host, std::string_view text) {
    // utf8_prefix cuts the text to 127 bytes, one less than kToastBytes, leaving room for the
    // terminator.
    std::string cut(utf8_prefix(text, kToastBytes - 1));
    host.show_notification("Lumetta", cut.c_str(), "info", 2, 0);
}

void apply_current(HostApi host, FxPluginState& state, int32_t pane) {
    // Requires a non-empty list and an in-range current_index, which every caller checks first.
    const EffectEntry& entry = state.effects[static_cast<size_t>(state.current_index)];
    host.attach_effect(entry.id, pane, entry.layer, 0);
    // Overwrites the pane's record; the callers remove any earlier effect before attaching.
    state.pane_effects[pane] = PaneEffect{state.current_index, entry.layer, entry.id};
}

void remove_from(HostApi host, FxPluginState& state, int32_t pane) {
    auto it = state.pane_effects.find(pane);
    // A pane with nothing attached is left alone.
    if (it == state.pane_effects.end()) return;
    host.detach_effect(it->second.effect_id, pane, it->second.layer);
    state.pane_effects.erase(it);
}

void cycle(KelvaneHost* raw_host, int step) {
    FxPluginState* state = fx_state();
    if (!state || state->effects.empty()) return;
    HostApi host(raw_host);
    auto count = static_cast<int32_t>(state->effects.size());
    // Stepping back adds count - 1 instead of subtracting 1, which keeps the sum non-negative:
    // with count 4 and index 0 it gives (0 + 3) % 4 = 3. Any step that is not positive moves back.
    state->current_index = (state->current_index + (step > 0 ? 1 : count - 1)) % count;
    int32_t pane = host.get_focused_pane().value_or(0);
    // Only a focused pane that already shows an effect switches; otherwise only the index moves.
    if (pane >= 1 && state->pane_effects.count(pane) != 0) {
        remove_from(host, *state, pane);
        apply_current(host, *state, pane);
    }
    // Copied: opening the window may not keep the list where it is.
    EffectEntry entry = state->effects[static_cast<size_t>(state->current_index)];
    // The params window follows the new effect only when it is already open.
    if (state->params_window >= 0) open_params_window(host, *state, entry.id, entry.name);
    // Shows the position 1-based, for example "[2/5] name" for index 1 of 5.
    toast(host, "[" + std::to_string(state->current_index + 1) + "/" + std::to_string(count) + "] " + entry.name);
}

const CommandSpec kCommands[] = {
    {"lumetta.toggle", "Toggle current shader effect on focused pane", cmd_toggle_effect, nullptr, "Ctrl+Shift+F"},
    {"lumetta.next", "Cycle to next shader effect", cmd_next_effect, nullptr, "Ctrl+Shift+]"},
    {"lumetta.prev", "Cycle to previous shader effect", cmd_prev_effect, nullptr, "Ctrl+Shift+["},
    {"lumetta.off", "Remove all shader effects from focused pane", cmd_effects_off, nullptr, nullptr},
    {"lumetta.params", "Open parameter tuning panel for current shader effect", cmd_toggle_params, nullptr,
     "Ctrl+Shift+;"},
};

}  // namespace

void cmd_toggle_effect(KelvaneHost* raw_host, void* user) {
    (void)user;
    HostApi host(raw_host);
    FxPluginState* state = fx_state();
    if (!state || state->effects.empty()) {
        plugin_log(host, 128).warn("toggle: no plugin or no effects");
        return;
    }
    int32_t pane = host.get_focused_pane().value_or(0);
    // value_or(0) turns "no focused pane" into 0, which fails this check.
    if (pane < 1) {
        plugin_log(host, 128).warn("toggle: no focused pane");
        return;
    }
    // Attaches when the pane has no record, detaches when it has one.
    if (state->pane_effects.count(pane) == 0) {
        apply_current(host, *state, pane);
        toast(host, state->effects[static_cast<size_t>(state->current_index)].name);
        return;
    }
    remove_from(host, *state, pane);
    toast(host, "Effect OFF on pane " + std::to_string(pane));
}

void cmd_next_effect(KelvaneHost* host, void* user) {
    (void)user;
    cycle(host, +1);
}

void cmd_prev_effect(KelvaneHost* host, void* user) {
    (void)user;
    cycle(host, -1);
}

void cmd_effects_off(KelvaneHost* raw_host, void* user) {
    (void)user;
    FxPluginState* state = fx_state();
    if (!state) return;
    HostApi host(raw_host);
    int32_t pane = host.get_focused_pane().value_or(0);
    // Nothing attached means nothing to remove, and no toast is shown.
    if (pane < 1 || state->pane_effects.count(pane) == 0) return;
    remove_from(host, *state, pane);
    toast(host, "All effects removed");
}

std::span<const CommandSpec> lumetta_commands() {
    return kCommands;
}

Status register_lumetta_commands(HostApi host) {
    // The same table that lumetta_commands exposes is the one registered.
    return register_commands(host, lumetta_commands());
}

}  // namespace kelvane::plugin::lumetta
