#pragma once
// Searches the music-streaming service through the bridge: pages of 20 tracks
// of the catalogue, or up to 50 entries of every kind from the user's own
// library. Runs on the search service's workers, several at once; the bridge
// handle must stay valid until every search has returned (the plug-in
// destroys the search service before the backend).

#include <atomic>
#include <string>

#include "rivulo/search/search_provider.h"

struct sp_bridge;

namespace kelvane::plugin::rivulo {

class SpotifySearchProvider final : public SearchProvider {
public:
    // The backend's handle when the provider is made; null answers every
    // search with "Spotify is not connected".
    explicit SpotifySearchProvider(sp_bridge* bridge) : bridge_(bridge) {}

    ProviderKind kind() const override { return ProviderKind::spotify; }
    const char* name() const override { return "Spotify"; }

    // A cancel seen before or after the bridge call fails with `error` left
    // untouched: the service reports the cancel itself.
    [[nodiscard]] bool search(const SearchRequest& request, const std::string& page_token,
                              const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) override;

private:
    sp_bridge* const bridge_;
};

}  // namespace kelvane::plugin::rivulo
