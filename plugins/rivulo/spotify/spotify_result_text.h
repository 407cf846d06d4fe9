#pragma once
// How a music-streaming search hit is shown: its media type from the bridge's
// kind text, and the subtitle, badge and playability that follow from it.

#include <cstdint>
#include <string>
#include <string_view>

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

// "album", "artist" and "playlist" name their types; anything else, null
// included, is a track.
MediaType spotify_media_type(const char* kind);

// "m:ss" of the whole seconds of a positive duration, else "TRACK".
std::string spotify_track_badge(int32_t duration_ms);

// `left`, `separator`, `right`; the non-empty one alone when the other is empty.
std::string join_non_empty(std::string_view left, std::string_view separator, std::string_view right);

// Fills subtitle, badge and playable of `result` for its media type.
void describe_spotify_result(std::string_view artist, std::string_view album, int32_t duration_ms,
                             SearchResult& result);

}  // namespace kelvane::plugin::rivulo
