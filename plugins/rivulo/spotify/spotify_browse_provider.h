#pragma once
// Lists the user's music-streaming library through the bridge: the liked
// songs and the saved playlists at the top, the tracks of a playlist, and the
// liked songs in pages of 50. Runs on the browse service's workers, several
// at once; the browse service discards stale answers, so the cancel flag is
// not read.

#include <atomic>
#include <string>
#include <vector>

#include "rivulo/search/browse_provider.h"

namespace kelvane::plugin::rivulo {

class SpotifyBackend;

// The id of the liked-songs collection, shown as "Liked Songs".
inline constexpr const char* kLikedSongsId = "spotify:collection:liked";

class SpotifyBrowseProvider final : public BrowseProvider {
public:
    // Reads the backend's handle on every call, so a backend that has shut
    // down answers "Not connected to Spotify". The backend must outlive the
    // provider's calls (the plug-in destroys the browse service first).
    explicit SpotifyBrowseProvider(const SpotifyBackend* backend) : backend_(backend) {}

    ProviderKind kind() const override { return ProviderKind::spotify; }
    const char* name() const override { return "Spotify"; }
    bool is_available() const override;

    // "Liked Songs" first, then every saved playlist.
    [[nodiscard]] bool list_root(const std::atomic<bool>* cancel, std::vector<BrowseItem>& items,
                                 BrowseError& error) override;
    // A playlist whole (the page token is ignored), or one page of the liked
    // songs from the offset in the page token.
    [[nodiscard]] bool list_children(const std::string& parent_id, const std::string& page_token,
                                     const std::atomic<bool>* cancel, BrowseListing& listing,
                                     BrowseError& error) override;

private:
    const SpotifyBackend* const backend_;
};

}  // namespace kelvane::plugin::rivulo
