/*
 * Runs one search through the bridge and turns the returned set into a page of results. search
 * picks the library call (up to 50 entries of any kind, one page) or the catalogue call (20 tracks
 * from the token's offset). It checks the cancel flag before and after the blocking bridge call,
 * then copies each entry through read_result. A next-page token is set only when a catalogue page
 * comes back full.
 */
#include "rivulo/spotify/spotify_search_provider.h"

#include <algorithm>

#include "rivulo/spotify/bridge_sets.h"
#include "rivulo/spotify/bridge_text.h"
#include "rivulo/spotify/spotify_paging.h"
#include "rivulo/spotify/spotify_result_text.h"

namespace kelvane::plugin::rivulo {

namespace {

constexpr int32_t kCataloguePage = 20;
constexpr int32_t kLibraryLimit = 50;

bool cancelled(const std::atomic<bool>* cancel) {
    // A null flag means the search cannot be cancelled.
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

SearchResult read_result(const sp_search_result* set, int32_t index) {
    SearchResult result;
    result.kind = ProviderKind::spotify;
    result.media_type = spotify_media_type(sp_search_result_kind(set, index));
    result.uri = set_text(sp_search_result_uri(set, index));
    result.id = result.uri;
    result.title = set_text(sp_search_result_name(set, index));
    const char* artist = set_text(sp_search_result_artist(set, index));
    const char* album = set_text(sp_search_result_album(set, index));
    result.artwork_url = set_text(sp_search_result_art_url(set, index));
    // media_type is filled above because describe_spotify_result chooses the subtitle, badge and
    // playability from it.
    describe_spotify_result(artist, album, sp_search_result_duration_ms(set, index), result);
    return result;
}

}  // namespace

bool SpotifySearchProvider::search(const SearchRequest& request, const std::string& page_token,
                                   const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) {
    if (bridge_ == nullptr) {
        error.provider = "Spotify";
        error.message = "Spotify is not connected";
        error.detail = "bridge_ is null";
        error.retryable = false;
        return false;
    }
    const int32_t offset = page_token.empty() ? 0 : page_offset(page_token);
    if (cancelled(cancel)) return false;

    BridgeError message;
    // The library call takes neither an offset nor a kind, so a library search is always one page.
    // The catalogue call asks for tracks only, starting at the offset.
    SearchSet set(request.library_only ? sp_search_library(bridge_, request.query.c_str(), kLibraryLimit,
                                                           message.data(), message.capacity())
                                       : sp_search(bridge_, request.query.c_str(), "track", kCataloguePage, offset,
                                                   message.data(), message.capacity()));
    if (cancelled(cancel)) return false;
    if (!set) {
        error.provider = "Spotify";
        error.message = message.text_or("Search failed");
        error.detail = message.text();
        error.retryable = true;
        return false;
    }

    // A negative count from the bridge is read as zero, so the reserve and the loop stay in range.
    const int32_t count = std::max(sp_search_result_count(set.get()), 0);
    page.results.clear();
    page.results.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) page.results.push_back(read_result(set.get(), i));

    // A full page of 20 suggests more: from offset 40 the next token is "60". A shorter or library
    // page leaves next_page_token and has_more as the caller passed them in.
    if (!request.library_only && count >= kCataloguePage) {
        page.next_page_token = next_page_token(offset, count);
        page.has_more = true;
    }
    return true;
}

}  // namespace kelvane::plugin::rivulo
