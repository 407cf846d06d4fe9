#pragma once
#include <vector>

#include "korvid/chain/effect_records.h"

namespace kelvane::plugin::korvid {

// The host's catalogue text ({"effect_types": [...]}) as records, in text
// order. Null, empty or malformed text, or a top level that is not an object,
// gives an empty catalogue. Elements that are not objects are skipped, and a
// member of the wrong type takes its default. A parameter whose range a slider
// could not use (a value not finite as a float, max not above min, a negative
// step) gets 0..1 step 0.01.
std::vector<EffectType> parse_effect_types(const char* text);

}  // namespace kelvane::plugin::korvid
