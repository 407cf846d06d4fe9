/*
 * Maps the bridge's kind text to a media type and fills a search result's subtitle, badge and
 * playability from it. describe_spotify_result chooses by result.media_type, so the caller must
 * set that first. It builds subtitles with join_non_empty and track badges with
 * spotify_track_badge.
 */
#include "rivulo/spotify/spotify_result_text.h"

#include <cstdio>
#include <cstring>

namespace kelvane::plugin::rivulo {

namespace {

// Written as Unicode escapes, which give UTF-8 bytes in the narrow literal. Tracks join artist and
// album with the dash, albums with the dot.
constexpr std::string_view kTrackSeparator = " \u2013 ";  // en dash
constexpr std::string_view kAlbumSeparator = " \u00b7 ";  // middle dot

}  // namespace

MediaType spotify_media_type(const char* kind) {
    if (kind == nullptr) return MediaType::track;
    if (std::strcmp(kind, "album") == 0) return MediaType::album;
    if (std::strcmp(kind, "artist") == 0) return MediaType::artist;
    if (std::strcmp(kind, "playlist") == 0) return MediaType::playlist;
    return MediaType::track;
}

std::string spotify_track_badge(int32_t duration_ms) {
    if (duration_ms <= 0) return "TRACK";
    // Whole seconds are truncated, so 215999 ms shows as "3:35". Minutes are not folded into
    // hours, so 3725000 ms shows as "62:05".
    const int32_t seconds = duration_ms / 1000;
    char badge[16];
    std::snprintf(badge, sizeof badge, "%d:%02d", seconds / 60, seconds % 60);
    return badge;
}

std::string join_non_empty(std::string_view left, std::string_view separator, std::string_view right) {
    if (left.empty()) return std::string(right);
    if (right.empty()) return std::string(left);
    std::string out;
    out.reserve(left.size() + separator.size() + right.size());
    out.append(left).append(separator).append(right);
    return out;
}

void describe_spotify_result(std::string_view artist, std::string_view album, int32_t duration_ms,
                             SearchResult& result) {
    switch (result.media_type) {
        case MediaType::album:
            result.subtitle = join_non_empty(artist, kAlbumSeparator, album);
            result.badge = "ALBUM";
            result.playable = false;
            break;
        case MediaType::artist:
            result.subtitle = std::string(artist);
            result.badge = "ARTIST";
            result.playable = false;
            break;
        case MediaType::playlist:
            // A playlist without owner text gets an empty subtitle rather than a bare "by ".
            result.subtitle = artist.empty() ? std::string() : "by " + std::string(artist);
            result.badge = "PLAYLIST";
            result.playable = false;
            break;
        // Every type not named above, tracks included, is the only playable kind.
        default:
            result.subtitle = join_non_empty(artist, kTrackSeparator, album);
            result.badge = spotify_track_badge(duration_ms);
            result.playable = true;
            break;
    }
}

}  // namespace kelvane::plugin::rivulo
