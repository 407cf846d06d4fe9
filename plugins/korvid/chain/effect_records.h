#pragma once
// The host's effect catalogue and the playback chain as plain records, the
// way the panel keeps its own copy of them between reloads.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::plugin::korvid {

// One tunable of an effect type. The range is always usable by a slider:
// min < max, step >= 0, every value finite.
struct EffectParamSpec {
    std::string id;
    std::string label;
    float min = 0.0f;
    float max = 1.0f;
    float step = 0.01f;
    float default_value = 0.0f;
};

// One entry of the catalogue: what can be inserted into a chain.
struct EffectType {
    std::string type_id;
    std::string display_name;
    std::vector<EffectParamSpec> params;  // in catalogue order
};

// One effect on the playback bus.
struct ChainEffect {
    uint32_t effect_id = 0;
    std::string type_id;
    std::string display_name;
    bool enabled = true;
    float wet = 1.0f;
    // (parameter name, value) in ascending byte order of the names.
    std::vector<std::pair<std::string, float>> params;
};

}  // namespace kelvane::plugin::korvid
