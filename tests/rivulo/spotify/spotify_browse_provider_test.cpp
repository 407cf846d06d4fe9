// The music-streaming browse provider against the stand-in: the library's top
// level, the liked songs page by page, whole playlists and the failures.
#include "rivulo/spotify/spotify_browse_provider.h"
#include "tests/rivulo/spotify/spotify_fixture.h"

namespace spotify_test {
namespace {

using namespace kelvane::plugin::rivulo;

// Gathers the success flag, the listing and the error of one call so a case can check all three;
// root() fills only listing.items.
struct Listed {
    bool ok = false;
    BrowseListing listing;
    BrowseError error;
};

class SpotifyBrowseProviderTest : public SpotifyTest {
protected:
    // Built lazily over one connected backend: connected_backend() adds a new backend on each
    // call, so repeated calls in a test, as in the failure loop, keep using the first.
    SpotifyBrowseProvider& provider() {
        if (!provider_) provider_ = std::make_unique<SpotifyBrowseProvider>(&connected_backend());
        return *provider_;
    }
    static Listed root(BrowseProvider& p) {
        Listed out;
        out.ok = p.list_root(nullptr, out.listing.items, out.error);
        return out;
    }
    static Listed children(BrowseProvider& p, const std::string& parent, const std::string& token = "") {
        Listed out;
        out.ok = p.list_children(parent, token, nullptr, out.listing, out.error);
        return out;
    }
    // The provider is dropped before the base TearDown clears the backends, since it holds a
    // pointer into one of them.
    void TearDown() override {
        provider_.reset();
        SpotifyTest::TearDown();
    }

    std::unique_ptr<SpotifyBrowseProvider> provider_;
};

TEST_F(SpotifyBrowseProviderTest, TheTopLevelIsLikedSongsThenEveryPlaylist) {
    const Listed r = root(provider());
    ASSERT_TRUE(r.ok) << r.error.message;
    const std::vector<BrowseItem>& items = r.listing.items;
    // Liked Songs comes first, then the three playlists of the standard catalogue in order.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].id, "spotify:collection:liked");
    EXPECT_EQ(items[0].title, "Liked Songs");
    EXPECT_EQ(items[0].subtitle, "");
    EXPECT_EQ(items[0].artwork_url, "");
    struct Want {
        const char* id;
        const char* title;
        const char* subtitle;
        const char* artwork;
    };
    // p02 has no name in the catalogue and is titled Untitled here. The subtitle counts tracks
    // without a singular form, so one track reads 1 tracks. Artwork is empty where the catalogue
    // gives no art_url.
    const Want want[] = {
        {"spotify:playlist:p01", "Twelve", "12 tracks", "http://127.0.0.1:9/art/twelve.jpg"},
        {"spotify:playlist:p02", "Untitled", "3 tracks", ""},
        {"spotify:playlist:p03", "Badge Mix", "1 tracks", ""},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(items[i + 1].id, want[i].id);
        EXPECT_EQ(items[i + 1].title, want[i].title);
        EXPECT_EQ(items[i + 1].subtitle, want[i].subtitle);
        EXPECT_EQ(items[i + 1].artwork_url, want[i].artwork);
    }
    for (const BrowseItem& item : items) {
        EXPECT_EQ(item.kind, ProviderKind::spotify);
        EXPECT_TRUE(item.is_container);
        EXPECT_FALSE(item.is_live);
        EXPECT_EQ(item.duration_ms, 0);
    }
}

TEST_F(SpotifyBrowseProviderTest, LikedSongsComeInPagesOfFifty) {
    struct Case {
        const char* token;
        size_t count;
        const char* first;
        const char* next;
    };
    // The liked collection holds the first 120 numbered tracks, so pages run 0–49, 50–99 and
    // 100–119, the last with 20 items and no next token. An unreadable token starts again at 0,
    // and an offset past the end gives an empty page that still succeeds.
    const Case cases[] = {
        {"", 50, "spotify:track:t000", "50"},
        {"50", 50, "spotify:track:t050", "100"},
        {"100", 20, "spotify:track:t100", ""},
        {"abc", 50, "spotify:track:t000", "50"},
        {"500", 0, nullptr, ""},  // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const Listed l = children(provider(), "spotify:collection:liked", c.token);
        ASSERT_TRUE(l.ok) << l.error.message;
        EXPECT_EQ(l.listing.parent_id, "spotify:collection:liked");
        EXPECT_EQ(l.listing.parent_title, "Liked Songs");
        ASSERT_EQ(l.listing.items.size(), c.count);
        if (c.first != nullptr) {
            EXPECT_EQ(l.listing.items[0].id, c.first);
        }
        EXPECT_EQ(l.listing.next_page_token, c.next);
        EXPECT_EQ(l.listing.has_more, *c.next != '\0');
    }
    // With no token the first liked track is t000, lasting 1000 ms because the catalogue gives
    // track i a length of 1000 * (i + 1) ms.
    const BrowseItem first = children(provider(), "spotify:collection:liked").listing.items[0];
    EXPECT_EQ(first.kind, ProviderKind::spotify);
    EXPECT_EQ(first.title, "Harbour Song 0");
    EXPECT_EQ(first.subtitle, "The Kelps");
    EXPECT_EQ(first.artwork_url, "http://127.0.0.1:9/art/0.jpg");
    EXPECT_EQ(first.duration_ms, 1000);
    EXPECT_FALSE(first.is_container);
    EXPECT_FALSE(first.is_live);
}

TEST_F(SpotifyBrowseProviderTest, APlaylistIsListedWholeWhateverTheToken) {
    // p01 holds t060 through t071, and a playlist ignores the token and never pages.
    for (const char* token : {"", "50", "abc"}) {
        SCOPED_TRACE(token);
        const Listed l = children(provider(), "spotify:playlist:p01", token);
        ASSERT_TRUE(l.ok) << l.error.message;
        EXPECT_EQ(l.listing.parent_id, "spotify:playlist:p01");
        EXPECT_EQ(l.listing.parent_title, "Twelve");
        ASSERT_EQ(l.listing.items.size(), 12u);
        EXPECT_EQ(l.listing.items[0].id, "spotify:track:t060");
        EXPECT_EQ(l.listing.items[11].id, "spotify:track:t071");
        EXPECT_FALSE(l.listing.has_more);
        EXPECT_EQ(l.listing.next_page_token, "");
    }
    // The same unnamed playlist that lists as Untitled at the top level takes the title Playlist
    // as a parent.
    const Listed unnamed = children(provider(), "spotify:playlist:p02");
    ASSERT_TRUE(unnamed.ok);
    EXPECT_EQ(unnamed.listing.parent_title, "Playlist");
    EXPECT_EQ(unnamed.listing.items.size(), 3u);
}

TEST_F(SpotifyBrowseProviderTest, FailuresNameTheProviderAndTheBridgesReason) {
    struct Case {
        const char* name;
        const char* function;  // injected failure, or null for none
        const char* injected;
        bool at_root;
        const char* parent;
        const char* message;
    };
    // An injected empty message makes the provider fall back to its own text. The unknown playlist
    // injects nothing, and only a non-empty message is required of it.
    const Case cases[] = {
        {"playlists with a message", "sp_get_user_playlists", "service busy", true, nullptr, "service busy"},
        {"playlists without", "sp_get_user_playlists", "", true, nullptr, "Failed to fetch playlists"},
        {"liked page", "sp_get_liked_songs_page", "page gone", false, "spotify:collection:liked", "page gone"},
        {"playlist without", "sp_get_playlist_tracks", "", false, "spotify:playlist:p01", "Failed to fetch tracks"},
        {"unknown playlist", nullptr, nullptr, false, "spotify:playlist:nope", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the failure is armed, so any bridge calls made while connecting come
        // first and the armed failure meets the listing call.
        provider();
        if (c.function != nullptr) dusklet_control_fail_next(c.function, c.injected);
        const Listed l = c.at_root ? root(provider()) : children(provider(), c.parent);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.error.provider, "Spotify");
        if (c.message != nullptr) {
            EXPECT_EQ(l.error.message, c.message);
        } else {
            EXPECT_NE(l.error.message, "");
        }
    }
}

TEST_F(SpotifyBrowseProviderTest, WithoutABackendOrHandleNothingIsAvailable) {
    // With no backend the provider is unavailable and both listings fail with the same message.
    SpotifyBrowseProvider orphan(nullptr);
    EXPECT_FALSE(orphan.is_available());
    EXPECT_EQ(root(orphan).error.message, "Not connected to Spotify");
    EXPECT_EQ(children(orphan, "spotify:collection:liked").error.message, "Not connected to Spotify");

    SpotifyBackend& backend = connected_backend();
    SpotifyBrowseProvider p(&backend);
    EXPECT_TRUE(p.is_available());
    // Availability follows the bridge's live connection state. The connection is restored before
    // shutdown so the last checks show that shutdown alone makes the provider unavailable.
    dusklet_control_set_connection_state(SP_CONNECTION_LOST);
    EXPECT_FALSE(p.is_available());
    dusklet_control_set_connection_state(SP_CONNECTION_CONNECTED);
    backend.shutdown();
    EXPECT_FALSE(p.is_available());
    const Listed gone = root(p);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.error.provider, "Spotify");
    EXPECT_EQ(gone.error.message, "Not connected to Spotify");
    EXPECT_EQ(children(p, "spotify:playlist:p01").error.message, "Not connected to Spotify");
}

}  // namespace
}  // namespace spotify_test
