#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvane::plugin::lumetta {

// One effect the host compiled for the plug-in.
struct EffectEntry {
    uint32_t id = 0;   // from create_effect; never 0 in the list
    std::string name;  // the table name, or an external file's name without ".glsl"
    int32_t layer = 0;
    bool builtin = false;
    std::string path;    // an external file's full path; empty for built-ins
    uint64_t mtime = 0;  // the file's modification time last seen; 0 for built-ins
};

// The effect applied to one pane.
struct PaneEffect {
    int32_t effect_index = 0;  // the current index when it was applied
    int32_t layer = 0;
    uint32_t effect_id = 0;
};

// What stat_file said of a shader file the last time it failed to load.
struct FileSignature {
    uint64_t size = 0;
    uint64_t mtime = 0;

    bool operator==(const FileSignature&) const = default;
};

// The plug-in object: it owns the effect list and everything else the
// plug-in keeps between the host's calls.
struct FxPluginState {
    std::vector<EffectEntry> effects;  // built-ins in table order, then external files; the cycling order
    int32_t current_index = 0;
    std::unordered_map<int32_t, PaneEffect> pane_effects;  // by pane id; one effect per pane
    std::string shader_dir;                                // empty: no external shaders
    double reload_accumulator = 0.0;                       // seconds the hot-reload poll has summed
    int32_t params_window = -1;                            // the open parameter window; -1 for none
    uint32_t params_effect = 0;                            // the effect it shows; 0 for none
    // Shader files that failed to read or compile, by path: they are tried
    // (and logged) again only once their size or modification time changes.
    std::map<std::string, FileSignature> failed_files;
};

// The one plug-in object: null while the plug-in is not initialised.
FxPluginState* fx_state();
// Makes a fresh object the plug-in object (discarding any old one).
FxPluginState& create_fx_state();
void destroy_fx_state();

}  // namespace kelvane::plugin::lumetta
