#pragma once
// One hit of a search, as the search providers produce it and the play queue
// takes it over, with the two one-byte codes it carries.

#include <cstdint>
#include <string>

namespace kelvane::plugin::rivulo {

// The content service a record belongs to.
enum class ProviderKind : uint8_t {
    youtube = 0,
    twitch = 1,
    soundcloud = 2,
    spotify = 3,
};

// What a search result stands for. Values 1, 2 and 7 are never produced.
enum class MediaType : uint8_t {
    video = 0,
    track = 3,
    album = 4,
    artist = 5,
    playlist = 6,
    channel = 8,
};

struct SearchResult {
    ProviderKind kind = ProviderKind::youtube;
    MediaType media_type = MediaType::video;
    std::string id;   // the provider's identifier: video, channel or track id, or a service URI
    std::string uri;  // what playback or the queue is given
    std::string title;
    std::string subtitle;     // channel, uploader or artist
    std::string description;  // may be empty
    std::string artwork_url;  // empty when there is no thumbnail
    std::string badge;        // a duration ("%d:%02d") or an upper-case label such as "LIVE"
    bool is_live = false;
    bool playable = false;  // false: only shown, never played or queued
};

}  // namespace kelvane::plugin::rivulo
