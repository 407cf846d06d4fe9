#pragma once
#include <cstddef>
#include <cstdint>

namespace kelvane::plugin::lumetta {

// Passes a built-in runs before its own source, each into a target of the
// layer's size times its scale; the source then runs at the layer's size.
struct LeadingPasses {
    int32_t count;
    const char* sources[2];
    float scales[2];
};

// One single-pass built-in: its name, GLSL source and the layer it is attached
// on. A glow also has passes that find where its layer holds anything, so that
// its own pass samples only there (null for every other built-in).
struct BuiltinEffect {
    const char* name;
    const char* source;
    int32_t layer;
    const LeadingPasses* leading;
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
