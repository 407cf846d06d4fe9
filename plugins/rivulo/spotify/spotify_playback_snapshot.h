#pragma once
// The copy of the music-streaming playback state that the panel reads.

#include <cstdint>
#include <string>

namespace kelvane::plugin::rivulo {

struct SpotifyPlaybackSnapshot {
    bool is_playing = false;
    bool ended = false;  // the track has played to its end
    int32_t position_ms = 0;
    int32_t duration_ms = 0;
    std::string track_uri;
    std::string track_name;
    std::string artist;
    std::string album;
    std::string art_url;
};

}  // namespace kelvane::plugin::rivulo
