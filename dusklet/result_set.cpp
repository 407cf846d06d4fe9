/*
 * Turns handle kinds into the words used in fault messages, and copies a catalogue item into the
 * fields that result entries expose.
 */
#include "dusklet/result_set.h"

namespace kelvane::dusklet {

const char* handle_kind_name(HandleKind kind) {
    switch (kind) {
        case HandleKind::bridge:
            return "bridge handle";
        case HandleKind::search_set:
            return "search result set";
        case HandleKind::playlist_set:
            return "playlist set";
        case HandleKind::track_set:
            return "track set";
    }
    // Reached only for values outside the four enumerators, such as a kind byte decoded from a
    // forged handle.
    return "handle";
}

ResultEntry entry_of(const CatalogueItem& item) {
    ResultEntry e;
    e.kind = kind_name(item.kind);
    e.uri = item.uri;
    e.name = item.name;
    e.artist = item.artist;
    e.album = item.album;
    e.art_url = item.art_url;
    e.duration_ms = item.duration_ms;
    // The number of the item's tracks, narrowed to the 32-bit field that accessors return.
    e.track_count = static_cast<int32_t>(item.tracks.size());
    return e;
}

}  // namespace kelvane::dusklet
