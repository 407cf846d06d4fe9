#pragma once
#include <vector>

#include "korvid/chain/effect_records.h"

namespace kelvane::plugin::korvid {

// The effects of the playback bus in the host's chain text
// ({"buses": [{"bus": "playback", "effects": [...]}]}): the first bus named
// exactly "playback" whose "effects" is an array; buses after it are not read.
// Null, empty or malformed text gives an empty chain. Elements that are not
// objects are skipped, a member of the wrong type takes its default, a
// parameter value that is not a number is skipped, and an "effect_id" that is
// not an integer in 0..4294967295 reads as 0.
std::vector<ChainEffect> parse_chain_state(const char* text);

}  // namespace kelvane::plugin::korvid
