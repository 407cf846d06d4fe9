#pragma once
// Which of a resolved page's variants a session plays for its quality policy.
#include <cstdint>
#include <functional>
#include <vector>

#include "rivulo/model/playback_records.h"

namespace kelvane::plugin::rivulo {

// Not a video-without-audio format, and it has an address to open.
bool is_playable(const StreamVariant& variant);

// Where the choice is explained: level 0 information, 1 a warning; the text
// lives only during the call.
using SelectionLog = std::function<void(int32_t level, const char* text)>;

// The index of the variant to play, or -1 when none is playable:
// - audio: the last playable audio-only variant;
// - p1080, p720: among playable variants with a picture height, the one
//   closest to the target height (the later one on a tie);
// - automatic and best, and the two above when they find nothing: the
//   proposed default when it is playable and has pictures, else the last
//   playable variant with pictures, else the last playable one.
int32_t select_variant(const std::vector<StreamVariant>& variants, int32_t default_variant, QualityPolicy policy,
                       const SelectionLog& log);

}  // namespace kelvane::plugin::rivulo
