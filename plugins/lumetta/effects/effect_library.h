#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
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
    std::string path;        // an external file's full path; empty for built-ins
    uint64_t mtime = 0;      // the file's modification time last seen; 0 for built-ins
    bool file_gone = false;  // the file was not there at the last poll (said once)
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

// The effects made on the host, where they are applied, and the shader
// folder they are kept in step with.
struct EffectLibrary {
    std::vector<EffectEntry> effects;  // built-ins in table order, then external files; the cycling order
    std::unordered_map<int32_t, PaneEffect> pane_effects;  // by pane id; one effect per pane
    std::string shader_dir;                                // empty: no external shaders
    double reload_accumulator = 0.0;                       // seconds the hot-reload poll has summed
    bool shader_dir_seen = false;                          // the folder was there at the last look (start or poll)
    // Shader files that failed to read or compile, by path: they are tried
    // (and logged) again only once their size or modification time changes.
    std::map<std::string, FileSignature> failed_files;
    // Files named ".GLSL" or so, by path, already said to be passed over: once each.
    std::set<std::string> misnamed_files;
};

// The first entry of the id; null when there is none.
inline const EffectEntry* find_effect(const EffectLibrary& library, uint32_t id) {
    auto it =
        std::find_if(library.effects.begin(), library.effects.end(), [&](const EffectEntry& e) { return e.id == id; });
    return it == library.effects.end() ? nullptr : &*it;
}

}  // namespace kelvane::plugin::lumetta
