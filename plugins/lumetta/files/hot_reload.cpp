#include "lumetta/files/hot_reload.h"

#include <string>

#include "lumetta/files/host_files.h"
#include "lumetta/files/shader_files.h"
#include "lumetta/plugin/plugin_log.h"

namespace kelvane::plugin::lumetta {
namespace {

void move_attachments(HostApi host, FxPluginState& state, uint32_t id, int32_t layer) {
    for (auto& [pane, applied] : state.pane_effects) {
        if (applied.effect_id != id) continue;
        host.detach_effect(id, pane, applied.layer);
        host.attach_effect(id, pane, layer, 0);
        applied.layer = layer;
    }
}

void reload_entry(HostApi host, FxPluginState& state, size_t index, uint64_t mtime, const std::string& source) {
    // Taken before compiling, so a source that fails waits for the next change.
    state.effects[index].mtime = mtime;
    uint32_t id = state.effects[index].id;
    bool ok = host.update_effect_source(id, 0, source.c_str()).value_or(0) != 0;
    EffectEntry& entry = state.effects[index];
    if (ok) {
        int32_t layer = parse_layer_annotation(source);
        if (layer != entry.layer) {
            move_attachments(host, state, id, layer);
            entry.layer = layer;
        }
        Logger log = plugin_log(host, 256);
        std::string text = log.line("Reloaded: " + entry.name);  // the toast is cut as the log line is
        host.show_notification("Lumetta", text.c_str(), "info", 2, 0);
        log.info(text);
        return;
    }
    std::string error = host.get_effect_error(id).value_or("unknown error");
    Logger log = plugin_log(host, 512);
    std::string text = log.line("Reload failed: " + entry.name + "\n" + error);
    host.show_notification("Lumetta", text.c_str(), "error", 4, 0);
    log.error(text);
}

}  // namespace

void poll_shader_files(HostApi host, FxPluginState& state, double frame_seconds) {
    if (state.shader_dir.empty()) return;
    state.reload_accumulator += frame_seconds;
    if (state.reload_accumulator < kReloadPollSeconds) return;
    state.reload_accumulator = 0.0;

    scan_shader_dir(host, state);
    // By index: nothing below appends, but the entries are reached again after host calls.
    for (size_t i = 0; i < state.effects.size(); ++i) {
        if (state.effects[i].builtin || state.effects[i].path.empty()) continue;
        std::string path = state.effects[i].path;
        std::optional<FileStat> record = stat_host_file(host, path);
        if (!record || record->mtime == state.effects[i].mtime) continue;
        std::string source = read_host_file(host, path);
        if (source.empty()) continue;  // tried again at the next poll
        reload_entry(host, state, i, record->mtime, source);
    }
}

}  // namespace kelvane::plugin::lumetta
