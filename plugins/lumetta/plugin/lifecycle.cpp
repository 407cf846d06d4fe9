/*
 * Plug-in entry points written directly against the host's KelvaneHost table. plugin_init creates
 * the state, reads "shader_dir" and builds the built-in effects. plugin_shutdown detaches and
 * destroys the effects, and plugin_get_info fills in the plug-in's identity. The other entries
 * find the state through fx_state(), which stays null until create_fx_state() runs in a successful
 * init.
 */
#include "lumetta/plugin/lifecycle.h"

#include <algorithm>

#include "lumetta/effects/builtin_effects.h"
#include "lumetta/plugin/config_text.h"
#include "lumetta/plugin/fx_plugin_state.h"
#include "lumetta/plugin/host_log.h"
#include "lumetta/plugin/plugin_info.h"
#include "plugin_support/gl_loader.h"

namespace kelvane::plugin::lumetta {
namespace {

// The host's error text may be null, so a fallback keeps %s from receiving null.
const char* error_or(const char* text, const char* otherwise) {
    return text ? text : otherwise;
}

void create_builtin_effects(KelvaneHost* host, FxPluginState& state) {
    const KelvaneHostTable& t = *host->table;
    // A row that fails to compile is logged and skipped, so effects holds only the rows that
    // compiled, in table order.
    for (size_t i = 0; i < builtin_effect_count; ++i) {
        const BuiltinEffect& row = builtin_effects[i];
        const char* sources[1] = {row.source};
        uint32_t id = t.create_effect(host, row.name, 1, sources, nullptr);
        // Id 0 means creation failed; the reason is read with get_effect_error for id 0.
        if (id == 0) {
            log_line(host, LogLevel::error, 256, "FAIL create '%s' (layer=%d): %s", row.name, row.layer,
                     error_or(t.get_effect_error(host, 0), "unknown error"));
            continue;
        }
        // builtin set to true is what the count in plugin_init tallies.
        state.effects.push_back(EffectEntry{id, row.name, row.layer, true, {}, 0});
    }
    for (size_t i = 0; i < multi_pass_effect_count; ++i) {
        const MultiPassEffect& row = multi_pass_effects[i];
        uint32_t id = t.create_effect(host, row.name, row.pass_count, row.sources, row.pass_scales);
        if (id == 0) {
            log_line(host, LogLevel::error, 256, "FAIL create multi-pass '%s': %s", row.name,
                     error_or(t.get_effect_error(host, 0), "unknown error"));
            continue;
        }
        state.effects.push_back(EffectEntry{id, row.name, row.layer, true, {}, 0});
    }
}

}  // namespace

int32_t plugin_init(KelvaneHost* host) {
    // No GL call is made here, but the host's effects need a working GL.
    if (!load_gl()) {
        log_line(host, LogLevel::error, 128, "Failed to load GL function pointers");
        return -1;
    }
    FxPluginState& state = create_fx_state();

    const KelvaneHostTable& t = *host->table;
    // If there is no configuration text, config_get_string receives null and returns empty, so the
    // default folder is used.
    std::string dir = config_get_string(t.get_plugin_config(host, kPluginName), "shader_dir");
    state.shader_dir = dir.empty() ? default_shader_dir() : dir;

    create_builtin_effects(host, state);

    // The folder is empty when there is no application-data folder, and then nothing is logged.
    if (!state.shader_dir.empty()) {
        log_line(host, LogLevel::info, 512, "Shader directory: %s", state.shader_dir.c_str());
    }

    if (state.effects.empty()) {
        log_line(host, LogLevel::error, 128, "No effects compiled successfully");
        // Discarding the state keeps fx_state() null, so shutdown and on_frame return at once
        // after a failed init.
        destroy_fx_state();
        return -1;
    }

    // The built-ins that compiled, not the rows of the table.
    auto builtins =
        std::count_if(state.effects.begin(), state.effects.end(), [](const EffectEntry& e) { return e.builtin; });
    log_line(host, LogLevel::info, 128, "Loaded %d effects (%d builtin)", static_cast<int>(state.effects.size()),
             static_cast<int>(builtins));
    return 0;
}

void plugin_shutdown(KelvaneHost* host) {
    FxPluginState* state = fx_state();
    // There is nothing to release when init failed or shutdown has already run.
    if (!state) return;
    const KelvaneHostTable& t = *host->table;
    if (state->params_window >= 0) {
        t.destroy_window(host, state->params_window);
        state->params_window = -1;
    }
    // Every attached effect is detached from its pane before any effect is destroyed below.
    for (const auto& [pane, applied] : state->pane_effects)
        t.detach_effect(host, applied.effect_id, pane, applied.layer);
    state->pane_effects.clear();
    for (const EffectEntry& e : state->effects) t.destroy_effect(host, e.id);
    // The state is discarded only after the loops above have read it.
    destroy_fx_state();
    log_line(host, LogLevel::info, 128, "Lumetta shut down");
}

void plugin_on_frame(KelvaneHost* host, double frame_seconds) {
    (void)host;
    (void)frame_seconds;
    // Returns while the plug-in is not initialised; otherwise the frame does no work here either.
    if (!fx_state()) return;
}

PluginInfo* plugin_get_info(PluginInfo* info) {
    // A null info pointer is returned unchanged.
    if (!info) return info;
    info->api_version = 16;
    info->name = kPluginName;
    info->version = "0.1.0";
    info->description = "Built-in post-processing shader effects with hot-reload";
    info->author = "Kelvane plug-in developers";
    return info;
}

const PluginDescriptor& lumetta_descriptor() {
    // The entries go in order: init, shutdown, on_frame, get_info, then three null entries.
    static const PluginDescriptor descriptor = {plugin_init, plugin_shutdown, plugin_on_frame, plugin_get_info,
                                                nullptr,     nullptr,         nullptr};
    return descriptor;
}

}  // namespace kelvane::plugin::lumetta
