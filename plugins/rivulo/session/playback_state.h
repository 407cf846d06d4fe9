#pragma once
// What a panel's playback session is doing, and what the panel shows of it.
#include <cstdint>
#include <string>

namespace kelvane::plugin::rivulo {

enum class PlaybackState : uint8_t {
    idle = 0,       // no address, or it was cleared
    resolving = 1,  // the first resolve of the address is running
    ready = 2,      // a variant was chosen and is about to be opened
    opening = 3,    // the media player is opening the variant (on a worker, over frames)
    playing = 4,
    paused = 5,
    refreshing = 6,  // a background re-resolve runs; playback (if any) goes on
    stopped = 7,
    error = 8,
};

// "idle", "resolving", ... as the session's log lines name them; "unknown"
// for values outside the enumeration.
const char* playback_state_name(PlaybackState state);

// The record the panel displays for the item being played.
struct NowPlaying {
    std::string source_label;  // who provides the media
    std::string title;
    std::string subtitle;
    std::string artwork_url;
    std::string page_uri;
    bool has_artwork = false;  // artwork_url is not empty
    double position_s = 0;
    double duration_s = 0;
    bool is_live = false;
    std::string badge;
};

}  // namespace kelvane::plugin::rivulo
