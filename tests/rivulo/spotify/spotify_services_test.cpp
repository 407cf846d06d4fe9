// The providers inside the search and browse services: eight searches and
// eight listings inside the bridge at the same time, while the host thread
// plays a track and polls the backend every frame.
#include <chrono>
#include <map>

#include "rivulo/search/browse_service.h"
#include "rivulo/search/search_service.h"
#include "rivulo/spotify/spotify_browse_provider.h"
#include "rivulo/spotify/spotify_search_provider.h"
#include "tests/rivulo/spotify/spotify_fixture.h"
#include "tests/rivulo/support/recording_logger.h"

namespace spotify_test {
namespace {

using namespace kelvane::plugin::rivulo;

constexpr int kJobs = 8;

std::string track_id(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "spotify:track:t%03d", n);
    return text;
}

class SpotifyServicesTest : public SpotifyTest {
protected:
    // One frame of the host thread: 10 ms of audio from the bridge, played by
    // the host, then the backend's per-frame poll.
    void frame(SpotifyBackend& backend) {
        ASSERT_EQ(dusklet_control_advance(10), 0);
        host().frames().run(0.01);
        backend.update(rivulo_host());
    }
};

TEST_F(SpotifyServicesTest, EightSearchesAndListingsAtOnceWhileTheHostThreadPlays) {
    dusklet_control_set_manual_clock(1);
    SpotifyBackend& backend = connected_backend();
    std::string error;
    ASSERT_TRUE(backend.play_track("spotify:track:t099", &error)) << error;

    rivulo_testkit::RecordingLogger log;
    {
        SearchService search(log.logger());
        BrowseService browse(log.logger());
        search.add_provider(std::make_unique<SpotifySearchProvider>(backend.bridge()));
        browse.add_provider(std::make_unique<SpotifyBrowseProvider>(&backend));

        // Every job waits inside the bridge until all sixteen are there.
        dusklet_control_hold("sp_search");
        dusklet_control_hold("sp_get_liked_songs_page");
        SearchRequest request;
        request.kind = ProviderKind::spotify;
        request.query = "harbour";
        for (int i = 0; i < kJobs; ++i) {
            const auto session = static_cast<uint64_t>(i + 1);
            search.start(ProviderKind::spotify, request, std::to_string(i * 5), session, 1);
            browse.start_children(ProviderKind::spotify, kLikedSongsId, std::to_string(i * 10), session, 1);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(dusklet_control_wait_held("sp_search", kJobs, 0) == 1 &&
                 dusklet_control_wait_held("sp_get_liked_songs_page", kJobs, 0) == 1)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the jobs never met inside the bridge";
            frame(backend);
        }
        dusklet_control_release("sp_search");
        dusklet_control_release("sp_get_liked_songs_page");

        std::map<uint64_t, SearchCompletion> searches;
        std::map<uint64_t, BrowseCompletion> listings;
        while (searches.size() < kJobs || listings.size() < kJobs) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the jobs never finished";
            frame(backend);
            std::vector<SearchCompletion> s;
            search.take_completions(s);
            for (SearchCompletion& c : s) searches[c.session_id] = std::move(c);
            std::vector<BrowseCompletion> b;
            browse.take_completions(b);
            for (BrowseCompletion& c : b) listings[c.session_id] = std::move(c);
        }
        for (int i = 0; i < kJobs; ++i) {
            SCOPED_TRACE(i);
            const SearchCompletion& s = searches[static_cast<uint64_t>(i + 1)];
            ASSERT_FALSE(s.failed) << s.error.message;
            ASSERT_EQ(s.page.results.size(), 20u);
            EXPECT_EQ(s.page.results.front().id, track_id(i * 5));
            EXPECT_EQ(s.page.next_page_token, std::to_string(i * 5 + 20));
            const BrowseCompletion& b = listings[static_cast<uint64_t>(i + 1)];
            ASSERT_FALSE(b.failed) << b.error.message;
            ASSERT_EQ(b.listing.items.size(), 50u);
            EXPECT_EQ(b.listing.items.front().id, track_id(i * 10));
            EXPECT_EQ(b.listing.has_more, i * 10 + 50 < 120);
        }
        // The root listing through the service too.
        browse.start_root(ProviderKind::spotify, 99, 1);
        std::vector<BrowseCompletion> roots;
        while (roots.empty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            frame(backend);
            browse.take_completions(roots);
        }
        ASSERT_FALSE(roots[0].failed);
        EXPECT_EQ(roots[0].listing.items.front().title, "Liked Songs");
    }  // the services end their jobs before the backend goes

    // The host thread played all along.
    const auto stream = the_stream();
    EXPECT_GT(stream->consumed_frames(), 0u);
    EXPECT_EQ(backend.playback_snapshot().track_uri, "spotify:track:t099");
    EXPECT_TRUE(backend.playback_snapshot().is_playing);
    EXPECT_EQ(streams().metadata_calls().size(), 1u);
}

}  // namespace
}  // namespace spotify_test
