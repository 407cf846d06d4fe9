/*
 * Turns the host's catalogue text into EffectType records, each with its parameter specs.
 * parse_effect_types walks the effect_types array and builds one record per object element.
 * read_param builds each spec and replaces any range a slider could not use with the member
 * defaults of EffectParamSpec.
 */
#include "korvid/chain/effect_catalogue_reader.h"

#include <cmath>

#include "plugin_support/json_members.h"

namespace kelvane::plugin::korvid {
namespace {

using json_members::Json;

// An absent or non-number member gives the fallback. A number outside the float range can come
// back as an infinity, which read_param then rejects.
float float_member(const Json& object, const char* key, float fallback) {
    const auto v = json_members::number_member(object, key);
    return v ? json_members::to_float(*v) : fallback;
}

EffectParamSpec read_param(const Json& element) {
    EffectParamSpec spec;
    spec.id = json_members::string_or(element, "id", "");
    spec.label = json_members::string_or(element, "label", "");
    spec.min = float_member(element, "min", 0.0f);
    spec.max = float_member(element, "max", 1.0f);
    spec.step = float_member(element, "step", 0.01f);
    spec.default_value = float_member(element, "default", 0.0f);

    const bool finite = std::isfinite(spec.min) && std::isfinite(spec.max) && std::isfinite(spec.step) &&
                        std::isfinite(spec.default_value);
    // Example: min 5 and max 2 fail max > min, so the range becomes 0..1 with step 0.01 while the
    // default read from the text stays. A step of 0 passes, and the default is never clamped into
    // the range.
    if (!finite || !(spec.max > spec.min) || spec.step < 0.0f) {
        const EffectParamSpec fallback;
        spec.min = fallback.min;
        spec.max = fallback.max;
        spec.step = fallback.step;
    }
    // A non-finite default also trips the check above. So min 0, max 10, step 1 and default 1e39
    // end as 0..1, step 0.01 and default 0.
    if (!std::isfinite(spec.default_value)) spec.default_value = 0.0f;
    return spec;
}

}  // namespace

std::vector<EffectType> parse_effect_types(const char* text) {
    std::vector<EffectType> types;
    const Json root = json_members::parse_text(text);
    const Json* list = json_members::array_member(root, "effect_types");
    if (list == nullptr) return types;

    // Elements skipped below leave part of the reserved capacity unused.
    types.reserve(list->size());
    for (const Json& element : *list) {
        if (!element.is_object()) continue;
        EffectType type;
        type.type_id = json_members::string_or(element, "type_id", "");
        type.display_name = json_members::string_or(element, "display_name", "");
        // Absent or non-array params leave the type with no parameters; entries that are not
        // objects are skipped.
        if (const Json* params = json_members::array_member(element, "params")) {
            for (const Json& p : *params) {
                if (p.is_object()) type.params.push_back(read_param(p));
            }
        }
        types.push_back(std::move(type));
    }
    return types;
}

}  // namespace kelvane::plugin::korvid
