/*
 * Lists Spotify content for the browser through the backend's bridge handle. The root holds a
 * Liked Songs container followed by the user's playlists as containers, and a container's children
 * are its tracks. Liked Songs is fetched in pages of kLikedPage using the paging helpers' token,
 * while a playlist's tracks come from one call. Each bridge result set is owned by its guard, so
 * it is freed on every return. A null handle or a failed fetch fills BrowseError with the provider
 * name and the bridge's message or a fallback.
 */
#include "rivulo/spotify/spotify_browse_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rivulo/spotify/bridge_sets.h"
#include "rivulo/spotify/bridge_text.h"
#include "rivulo/spotify/spotify_backend.h"
#include "rivulo/spotify/spotify_paging.h"

namespace kelvane::plugin::rivulo {

namespace {

constexpr int32_t kLikedPage = 50;

void fail(BrowseError& error, std::string message) {
    error.provider = "Spotify";
    error.message = std::move(message);
}

// Containers have no duration and are never live; the subtitle and artwork may be empty.
BrowseItem container(std::string id, std::string title, std::string subtitle, std::string artwork_url) {
    BrowseItem item;
    item.kind = ProviderKind::spotify;
    item.id = std::move(id);
    item.title = std::move(title);
    item.subtitle = std::move(subtitle);
    item.artwork_url = std::move(artwork_url);
    item.is_container = true;
    item.is_live = false;
    item.duration_ms = 0;
    return item;
}

// E.g. 12 gives "12 tracks"; 32 bytes hold any int32 with the suffix.
std::string track_count_text(int32_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "%d tracks", count);
    return text;
}

// Null text from the set becomes empty; index must lie within the set's count.
BrowseItem track_item(const sp_playlist_tracks* set, int32_t index) {
    BrowseItem item;
    item.kind = ProviderKind::spotify;
    item.id = set_text(sp_playlist_tracks_uri(set, index));
    item.title = set_text(sp_playlist_tracks_track_name(set, index));
    item.subtitle = set_text(sp_playlist_tracks_artist(set, index));
    item.artwork_url = set_text(sp_playlist_tracks_art_url(set, index));
    item.is_container = false;
    item.is_live = false;
    item.duration_ms = sp_playlist_tracks_duration_ms(set, index);
    return item;
}

}  // namespace

bool SpotifyBrowseProvider::is_available() const {
    // The handle can exist while the bridge is disconnected, so the connection is checked too.
    return backend_ != nullptr && backend_->bridge() != nullptr && backend_->is_connected();
}

bool SpotifyBrowseProvider::list_root(const std::atomic<bool>* /*cancel*/, std::vector<BrowseItem>& items,
                                      BrowseError& error) {
    sp_bridge* bridge = backend_ != nullptr ? backend_->bridge() : nullptr;
    if (bridge == nullptr) {
        fail(error, "Not connected to Spotify");
        return false;
    }
    BridgeError message;
    PlaylistSet set(sp_get_user_playlists(bridge, message.data(), message.capacity()));
    if (!set) {
        fail(error, message.text_or("Failed to fetch playlists"));
        return false;
    }
    // A negative count from the bridge is read as none; one extra slot is reserved for Liked
    // Songs, which always comes first.
    const int32_t count = std::max(sp_playlist_result_count(set.get()), 0);
    items.clear();
    items.reserve(static_cast<size_t>(count) + 1);
    items.push_back(container(kLikedSongsId, "Liked Songs", {}, {}));
    for (int32_t i = 0; i < count; ++i) {
        const char* name = sp_playlist_result_name(set.get(), i);
        // A playlist with no name is shown as Untitled, with its track count as the subtitle.
        items.push_back(container(set_text(sp_playlist_result_uri(set.get(), i)), name != nullptr ? name : "Untitled",
                                  track_count_text(sp_playlist_result_track_count(set.get(), i)),
                                  set_text(sp_playlist_result_art_url(set.get(), i))));
    }
    return true;
}

bool SpotifyBrowseProvider::list_children(const std::string& parent_id, const std::string& page_token,
                                          const std::atomic<bool>* /*cancel*/, BrowseListing& listing,
                                          BrowseError& error) {
    sp_bridge* bridge = backend_ != nullptr ? backend_->bridge() : nullptr;
    if (bridge == nullptr) {
        fail(error, "Not connected to Spotify");
        return false;
    }
    const bool liked = parent_id == kLikedSongsId;
    // Only Liked Songs is paged; a playlist starts at 0 and is read whole.
    const int32_t offset = liked ? page_offset(page_token) : 0;
    BridgeError message;
    TrackSet set(liked ? sp_get_liked_songs_page(bridge, offset, kLikedPage, message.data(), message.capacity())
                       : sp_get_playlist_tracks(bridge, parent_id.c_str(), message.data(), message.capacity()));
    if (!set) {
        fail(error, message.text_or("Failed to fetch tracks"));
        return false;
    }
    const int32_t count = std::max(sp_playlist_tracks_count(set.get()), 0);
    const int32_t total = sp_playlist_tracks_total(set.get());
    const char* name = sp_playlist_tracks_name(set.get());

    listing.parent_id = parent_id;
    // A set with no name is titled "Playlist".
    listing.parent_title = name != nullptr ? name : "Playlist";
    listing.items.clear();
    listing.items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) listing.items.push_back(track_item(set.get(), i));

    // A next page is offered only for Liked Songs, and only when the paging helper finds tracks
    // beyond this page.
    if (liked && liked_page_has_more(offset, count, total)) {
        listing.has_more = true;
        listing.next_page_token = next_page_token(offset, count);
    }
    return true;
}

}  // namespace kelvane::plugin::rivulo
