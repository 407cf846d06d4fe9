// The music bridge's results as rivulo reads them. The input is the bridge
// stand-in's catalogue; through the bridge, rivulo's providers search it (a
// track's own name, then the whole library) and browse it (the root, every
// playlist and album, the liked songs page by page). What they show must be
// what the catalogue holds, and they must never misuse the bridge (a fault
// the stand-in records) or leave a result set behind.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dusklet/catalogue.h"
#include "dusklet/dusklet_control.h"
#include "fuzz/support/fuzz_text.h"
#include "rivulo/spotify/spotify_backend.h"
#include "rivulo/spotify/spotify_browse_provider.h"
#include "rivulo/spotify/spotify_result_text.h"
#include "rivulo/spotify/spotify_search_provider.h"

using namespace kelvane::plugin::rivulo;
using kelvane::dusklet::Catalogue;
using kelvane::dusklet::CatalogueItem;
using kelvane::dusklet::ItemKind;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_rivulo_bridge_results: %s\n", what);
    char text[1024] = {};
    for (int32_t i = 0; i < dusklet_control_fault_count(); ++i) {
        dusklet_control_fault_text(i, text, sizeof text);
        std::fprintf(stderr, "  bridge fault: %s\n", text);
    }
    std::abort();
}

// One bridge for the whole run, connected without a login.
SpotifyBackend& backend() {
    static SpotifyBackend* const made = [] {
        auto* b = new SpotifyBackend();
        if (!b->init(nullptr)) fail("no bridge");
        dusklet_control_set_connection_state(1);
        return b;
    }();
    return *made;
}

// A name or art address missing from the catalogue must be shown as empty text.
void check_item_text(const CatalogueItem& item, const std::string& title, const std::string& artwork) {
    if (title != item.name.value_or("") || artwork != item.art_url.value_or("")) fail("an entry shown otherwise");
}

void check_search(const Catalogue& catalogue, SpotifySearchProvider& search) {
    for (const CatalogueItem* track : catalogue.items(ItemKind::track)) {
        // Tracks with no name, or with a name that gives no query words, are passed over, so the
        // search below runs on the first track that has words.
        if (!track->name || kelvane::dusklet::query_words(*track->name).empty()) continue;
        SearchRequest request;
        request.kind = ProviderKind::spotify;
        request.query = *track->name;
        SearchPage page;
        SearchError error;
        if (!search.search(request, "", nullptr, page, error)) fail("a catalogue search failed");
        if (page.results.empty()) fail("a track not found by its own name");
        for (const SearchResult& result : page.results) {
            const CatalogueItem* item = catalogue.find(result.uri);
            if (item == nullptr || item->kind != ItemKind::track) fail("a search result that is no track");
            check_item_text(*item, result.title, result.artwork_url);
            if (!result.playable || result.badge != spotify_track_badge(item->duration_ms))
                fail("a track shown unplayable or with another badge");
        }
        // Leaves after the first searched track, so each input costs one name search however many
        // tracks it holds.
        break;
    }
    SearchRequest library;
    library.kind = ProviderKind::spotify;
    // A library-only request: every result must be in the catalogue, and it counts as playable
    // only when it is a track.
    library.library_only = true;
    SearchPage page;
    SearchError error;
    if (!search.search(library, "", nullptr, page, error)) fail("the library search failed");
    for (const SearchResult& result : page.results) {
        const CatalogueItem* item = catalogue.find(result.uri);
        if (item == nullptr) fail("a library result not in the catalogue");
        check_item_text(*item, result.title, result.artwork_url);
        if (result.playable != (item->kind == ItemKind::track)) fail("playability does not follow the kind");
    }
}

void check_tracks(const std::vector<BrowseItem>& items, const std::vector<const CatalogueItem*>& tracks) {
    // Lengths are compared first, so indexing tracks[i] below stays in range. Items must then
    // match the track list position by position.
    if (items.size() != tracks.size()) fail("a track list of another length");
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id != tracks[i]->uri || items[i].is_container) fail("a track list out of order");
        check_item_text(*tracks[i], items[i].title, items[i].artwork_url);
        if (items[i].duration_ms != tracks[i]->duration_ms) fail("a track of another length");
    }
}

void check_browse(const Catalogue& catalogue, SpotifyBrowseProvider& browse) {
    std::vector<BrowseItem> root;
    BrowseError error;
    if (!browse.list_root(nullptr, root, error)) fail("the root listing failed");
    // The root's first entry is the liked songs. Every later entry must be a playlist whose opened
    // children equal its track list in order.
    if (root.empty() || root[0].id != kLikedSongsId) fail("the root does not begin with the liked songs");
    for (size_t i = 1; i < root.size(); ++i) {
        const CatalogueItem* playlist = catalogue.find(root[i].id);
        if (playlist == nullptr || playlist->kind != ItemKind::playlist) fail("a root entry that is no playlist");
        BrowseListing listing;
        if (!browse.list_children(root[i].id, "", nullptr, listing, error)) fail("a playlist does not open");
        check_tracks(listing.items, playlist->tracks);
    }
    // Albums are opened directly by their address, whatever the root lists.
    for (const CatalogueItem* album : catalogue.items(ItemKind::album)) {
        BrowseListing listing;
        if (!browse.list_children(album->uri, "", nullptr, listing, error)) fail("an album does not open");
        check_tracks(listing.items, album->tracks);
    }
    std::vector<BrowseItem> liked;
    std::string token;
    // Pages are fetched by passing back next_page_token until has_more is false. The check fires
    // when pages reaches 101, so at most 101 pages are read before the run is called endless.
    for (int pages = 0;; ++pages) {
        if (pages > 100) fail("the liked songs never end");
        BrowseListing listing;
        if (!browse.list_children(kLikedSongsId, token, nullptr, listing, error)) fail("a liked page failed");
        liked.insert(liked.end(), listing.items.begin(), listing.items.end());
        if (!listing.has_more) break;
        token = listing.next_page_token;
    }
    // The pages joined in order must equal the catalogue's liked list.
    check_tracks(liked, catalogue.liked());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The catalogue is handed over as a C string.
    const std::string_view input = kelvane::fuzz::as_text(data, size);
    const std::string text = kelvane::fuzz::c_string(input);
    std::string error;
    const std::shared_ptr<const Catalogue> catalogue = Catalogue::parse(text, error);
    char refusal[512] = {};
    const bool taken = dusklet_control_set_catalogue(text.c_str(), refusal, sizeof refusal) == 0;
    if (taken != (catalogue != nullptr)) fail("the bridge read the catalogue otherwise");
    if (!taken) return 0;

    // Providers are made afresh for each input over the shared backend: search gets its bridge and
    // browse the backend itself.
    SpotifySearchProvider search(backend().bridge());
    SpotifyBrowseProvider browse(&backend());
    check_search(*catalogue, search);
    check_browse(*catalogue, browse);
    // Checked only after both searches and browsing, so every provider call must have released its
    // result set and caused no fault by the end.
    if (dusklet_control_fault_count() != 0) fail("the bridge recorded a fault");
    if (dusklet_control_live_sets() != 0) fail("a result set left behind");
    return 0;
}
