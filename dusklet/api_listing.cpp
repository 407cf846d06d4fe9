// Library listings: the user's playlists, liked songs and playlist tracks.
#include "dusklet/dusklet.h"
#include "dusklet/set_access.h"
#include "dusklet/text_out.h"

using namespace kelvane::dusklet;

namespace {

// The set name given to the liked-songs listing.
constexpr const char* kLikedName = "Liked Songs";

}  // namespace

extern "C" {

// Runs inside shielded, which returns null on failure. ErrorOut fills the caller's error buffer
// and BridgeCall takes the bridge handle. Only library items of the playlist kind become entries.
// The new set is handed to the caller, who frees it with sp_playlist_result_free.
DUSKLET_API sp_playlist_result* sp_get_user_playlists(sp_bridge* handle, char* error, uint32_t error_capacity) {
    constexpr const char* op = "sp_get_user_playlists";
    return shielded(op, static_cast<sp_playlist_result*>(nullptr), [&]() -> sp_playlist_result* {
        ErrorOut err(op, error, error_capacity);
        BridgeCall call(op, handle);
        std::string reason;
        if (!open_listing(call, reason)) {
            err.set(reason);
            return nullptr;
        }
        auto catalogue = Registry::get().catalogue();
        auto set = new_set(HandleKind::playlist_set, op, call.bridge());
        for (const CatalogueItem* item : catalogue->library()) {
            if (item->kind == ItemKind::playlist) set->entries.push_back(entry_of(*item));
        }
        return hand_out<sp_playlist_result>(std::move(set));
    });
}

// Each accessor passes the shared helper its own name for reports and the set kind it expects.
DUSKLET_API int32_t sp_playlist_result_count(const sp_playlist_result* set) {
    return set_count("sp_playlist_result_count", set, HandleKind::playlist_set);
}

DUSKLET_API const char* sp_playlist_result_uri(const sp_playlist_result* set, int32_t index) {
    return entry_text("sp_playlist_result_uri", set, HandleKind::playlist_set, index, &ResultEntry::uri);
}

DUSKLET_API const char* sp_playlist_result_name(const sp_playlist_result* set, int32_t index) {
    return entry_text("sp_playlist_result_name", set, HandleKind::playlist_set, index, &ResultEntry::name);
}

DUSKLET_API const char* sp_playlist_result_art_url(const sp_playlist_result* set, int32_t index) {
    return entry_text("sp_playlist_result_art_url", set, HandleKind::playlist_set, index, &ResultEntry::art_url);
}

DUSKLET_API int32_t sp_playlist_result_track_count(const sp_playlist_result* set, int32_t index) {
    return entry_number("sp_playlist_result_track_count", set, HandleKind::playlist_set, index,
                        &ResultEntry::track_count);
}

DUSKLET_API void sp_playlist_result_free(sp_playlist_result* set) {
    free_set("sp_playlist_result_free", set, HandleKind::playlist_set);
}

// One page of liked songs. total counts all of them, while entries holds at most limit starting at
// offset. With 250 liked songs, offset 200 and limit 100, the page has 50 entries and a total of
// 250. An offset past the end gives an empty page that still has the full total.
DUSKLET_API sp_playlist_tracks* sp_get_liked_songs_page(sp_bridge* handle, int32_t offset, int32_t limit, char* error,
                                                        uint32_t error_capacity) {
    constexpr const char* op = "sp_get_liked_songs_page";
    return shielded(op, static_cast<sp_playlist_tracks*>(nullptr), [&]() -> sp_playlist_tracks* {
        ErrorOut err(op, error, error_capacity);
        BridgeCall call(op, handle);
        std::string reason;
        if (!open_listing(call, reason)) {
            err.set(reason);
            return nullptr;
        }
        // Only a negative offset is reported as a fault here. Both bad cases give the caller the
        // same "invalid arguments" text.
        if (!limit_ok(op, limit) || offset < 0) {
            if (offset < 0) Registry::get().fault(op, "negative offset " + std::to_string(offset));
            err.set("invalid arguments");
            return nullptr;
        }
        auto catalogue = Registry::get().catalogue();
        const auto& liked = catalogue->liked();
        auto set = new_set(HandleKind::track_set, op, call.bridge());
        set->total = static_cast<int32_t>(liked.size());
        set->name = kLikedName;
        // Stops at the end of the list or at limit entries, whichever comes first.
        for (size_t i = static_cast<size_t>(offset);
             i < liked.size() && set->entries.size() < static_cast<size_t>(limit); ++i) {
            set->entries.push_back(entry_of(*liked[i]));
        }
        return hand_out<sp_playlist_tracks>(std::move(set));
    });
}

// Albums are accepted as well as playlists. All tracks are returned without paging, so total
// equals the entry count, and the item's own name becomes the set name.
DUSKLET_API sp_playlist_tracks* sp_get_playlist_tracks(sp_bridge* handle, const char* playlist_id, char* error,
                                                       uint32_t error_capacity) {
    constexpr const char* op = "sp_get_playlist_tracks";
    return shielded(op, static_cast<sp_playlist_tracks*>(nullptr), [&]() -> sp_playlist_tracks* {
        ErrorOut err(op, error, error_capacity);
        BridgeCall call(op, handle);
        std::string reason;
        if (!open_listing(call, reason)) {
            err.set(reason);
            return nullptr;
        }
        if (playlist_id == nullptr) {
            Registry::get().fault(op, "null playlist id");
            err.set("invalid arguments");
            return nullptr;
        }
        auto catalogue = Registry::get().catalogue();
        const CatalogueItem* item = catalogue->find(playlist_id);
        // Both an unknown id and an item of another kind give the same message, which includes the
        // id.
        if (item == nullptr || (item->kind != ItemKind::playlist && item->kind != ItemKind::album)) {
            err.set(std::string("no playlist with the id ") + playlist_id);
            return nullptr;
        }
        auto set = new_set(HandleKind::track_set, op, call.bridge());
        set->total = static_cast<int32_t>(item->tracks.size());
        set->name = item->name;
        for (const CatalogueItem* track : item->tracks) set->entries.push_back(entry_of(*track));
        return hand_out<sp_playlist_tracks>(std::move(set));
    });
}

DUSKLET_API int32_t sp_playlist_tracks_count(const sp_playlist_tracks* set) {
    return set_count("sp_playlist_tracks_count", set, HandleKind::track_set);
}

// Returns 0 when the handle is not found or the call is refused, the same value an empty listing
// would give.
DUSKLET_API int32_t sp_playlist_tracks_total(const sp_playlist_tracks* set) {
    constexpr const char* op = "sp_playlist_tracks_total";
    return shielded(op, int32_t{0}, [&]() -> int32_t {
        SetCall call(op, set, HandleKind::track_set);
        std::string reason;
        if (!call.found() || !call.proceed(reason)) return 0;
        return call.set().total;
    });
}

// Returns null when the handle is not found or the call is refused. Otherwise it returns text_of
// applied to the stored set name.
DUSKLET_API const char* sp_playlist_tracks_name(const sp_playlist_tracks* set) {
    constexpr const char* op = "sp_playlist_tracks_name";
    return shielded(op, static_cast<const char*>(nullptr), [&]() -> const char* {
        SetCall call(op, set, HandleKind::track_set);
        std::string reason;
        if (!call.found() || !call.proceed(reason)) return nullptr;
        return text_of(call.set().name);
    });
}

DUSKLET_API const char* sp_playlist_tracks_uri(const sp_playlist_tracks* set, int32_t index) {
    return entry_text("sp_playlist_tracks_uri", set, HandleKind::track_set, index, &ResultEntry::uri);
}

DUSKLET_API const char* sp_playlist_tracks_track_name(const sp_playlist_tracks* set, int32_t index) {
    return entry_text("sp_playlist_tracks_track_name", set, HandleKind::track_set, index, &ResultEntry::name);
}

DUSKLET_API const char* sp_playlist_tracks_artist(const sp_playlist_tracks* set, int32_t index) {
    return entry_text("sp_playlist_tracks_artist", set, HandleKind::track_set, index, &ResultEntry::artist);
}

DUSKLET_API const char* sp_playlist_tracks_art_url(const sp_playlist_tracks* set, int32_t index) {
    return entry_text("sp_playlist_tracks_art_url", set, HandleKind::track_set, index, &ResultEntry::art_url);
}

DUSKLET_API int32_t sp_playlist_tracks_duration_ms(const sp_playlist_tracks* set, int32_t index) {
    return entry_number("sp_playlist_tracks_duration_ms", set, HandleKind::track_set, index, &ResultEntry::duration_ms);
}

// Frees a track set from either sp_get_liked_songs_page or sp_get_playlist_tracks.
DUSKLET_API void sp_playlist_tracks_free(sp_playlist_tracks* set) {
    free_set("sp_playlist_tracks_free", set, HandleKind::track_set);
}

}  // extern "C"
