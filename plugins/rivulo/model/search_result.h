#pragma once
// One found item of a search, as every provider reports it and as the play
// queue and the panel read it. Plain value: copyable, owns its texts.
#include <cstdint>
#include <string>

namespace kelvane::plugin::rivulo {

// The content provider of a search result, library entry or queue item. The
// numbers are stored in saved state.
enum class ProviderKind : uint8_t { youtube = 0, twitch = 1, soundcloud = 2, spotify = 3 };

// What a search result stands for. Values 1, 2 and 7 are not produced.
enum class MediaType : uint8_t { video = 0, track = 3, album = 4, artist = 5, playlist = 6, channel = 8 };

struct SearchResult {
    ProviderKind kind = ProviderKind::youtube;
    MediaType media_type = MediaType::video;
    std::string id;   // the provider's identifier of the item
    std::string uri;  // what playback or the queue is given
    std::string title;
    std::string subtitle;     // channel, uploader or artist
    std::string description;  // may be empty
    std::string artwork_url;  // empty when there is none
    // A duration written "m:ss" or "h:mm:ss", or an upper-case label such as
    // "LIVE", "VIDEO", "UPCOMING", "OFFLINE", "TRACK", "ALBUM", "ARTIST", "PLAYLIST".
    std::string badge;
    bool is_live = false;
    bool playable = false;  // can be played or queued directly; otherwise only shown
};

}  // namespace kelvane::plugin::rivulo
