#pragma once
#include <cstddef>
#include <cstdint>

namespace kelvane::plugin::lumetta {

// One single-pass built-in: its name, GLSL source and the layer it is attached on.
struct BuiltinEffect {
    const char* name;
    const char* source;
    int32_t layer;
};

// One multi-pass built-in: each pass draws into a target of the layer's size
// times its scale; slots beyond the pass count are null and 0.
struct MultiPassEffect {
    const char* name;
    int32_t layer;
    int32_t pass_count;
    const char* sources[4];
    float pass_scales[4];
};

// The tables in their fixed order: the first part of the effect list, and so
// of the cycling order.
extern const BuiltinEffect builtin_effects[];
extern const size_t builtin_effect_count;
extern const MultiPassEffect multi_pass_effects[];
extern const size_t multi_pass_effect_count;

}  // namespace kelvane::plugin::lumetta
