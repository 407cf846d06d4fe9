// The music-streaming search provider: its texts and paging rules alone, then
// against the stand-in bridge.
#include <atomic>
#include <climits>
#include <thread>

#include "rivulo/spotify/spotify_paging.h"
#include "rivulo/spotify/spotify_result_text.h"
#include "rivulo/spotify/spotify_search_provider.h"
#include "tests/rivulo/spotify/spotify_fixture.h"
#include "tests/rivulo/support/search_outcome.h"

namespace spotify_test {
namespace {

using namespace kelvane::plugin::rivulo;
using rivulo_testkit::run_search;
using rivulo_testkit::SearchOutcome;

const std::string kEnDash = "\xe2\x80\x93";
const std::string kMiddleDot = "\xc2\xb7";

// Only the four exact lowercase kind names map to their own MediaType, so "Album", "episode", an
// empty string and null all fall back to track. The same loop shows that describe_spotify_result
// sets playable from media_type alone: it is true only for track.
TEST(SpotifyResultTextTest, KindsBecomeMediaTypesAndUnknownOnesPlayableTracks) {
    const std::pair<const char*, MediaType> cases[] = {
        {"album", MediaType::album}, {"artist", MediaType::artist}, {"playlist", MediaType::playlist},
        {"track", MediaType::track}, {"episode", MediaType::track}, {"", MediaType::track},
        {"Album", MediaType::track}, {nullptr, MediaType::track},
    };
    for (const auto& [kind, type] : cases) {
        // SCOPED_TRACE cannot take a null string, so the null case is labelled "(null)".
        SCOPED_TRACE(kind != nullptr ? kind : "(null)");
        EXPECT_EQ(spotify_media_type(kind), type);
        SearchResult r;
        r.media_type = type;
        // The artist, album and duration passed here are arbitrary, because only playable is
        // checked.
        describe_spotify_result("A", "B", 1000, r);
        EXPECT_EQ(r.playable, type == MediaType::track);
    }
}

// Track badges show the duration as minutes:seconds, truncated, with no hours field. For example,
// 61000 ms is "1:01", 999 ms is "0:00", 3600000 ms is "60:00", and INT32_MAX ms is 2147483 s,
// which is "35791:23". Zero or negative durations give "TRACK". An empty artist or album drops the
// separator. A playlist subtitle is "by " plus the artist, and it is empty when there is no artist
// even if an album is given.
TEST(SpotifyResultTextTest, SubtitlesBadgesAndPlayabilityFollowTheMediaType) {
    struct Case {
        MediaType type;
        const char* artist;
        const char* album;
        int32_t duration_ms;
        std::string subtitle;
        const char* badge;
    };
    const Case cases[] = {
        {MediaType::track, "Band", "Record", 61000, "Band " + kEnDash + " Record", "1:01"},
        {MediaType::track, "Band", "", 999, "Band", "0:00"},
        {MediaType::track, "", "Record", 0, "Record", "TRACK"},
        {MediaType::track, "", "", -1, "", "TRACK"},
        {MediaType::track, "Band", "Record", 3600000, "Band " + kEnDash + " Record", "60:00"},
        {MediaType::track, "Band", "Record", INT32_MAX, "Band " + kEnDash + " Record", "35791:23"},
        {MediaType::album, "Band", "Record", 5000, "Band " + kMiddleDot + " Record", "ALBUM"},
        {MediaType::album, "", "Record", 0, "Record", "ALBUM"},
        {MediaType::album, "Band", "", 0, "Band", "ALBUM"},
        {MediaType::artist, "Band", "Record", 0, "Band", "ARTIST"},
        {MediaType::playlist, "listener", "", 0, "by listener", "PLAYLIST"},
        {MediaType::playlist, "", "Record", 0, "", "PLAYLIST"},
    };
    for (const Case& c : cases) {
        // Several cases share a media type, so each is named by its expected subtitle and badge.
        SCOPED_TRACE(c.subtitle + " / " + c.badge);
        SearchResult r;
        r.media_type = c.type;
        describe_spotify_result(c.artist, c.album, c.duration_ms, r);
        EXPECT_EQ(r.subtitle, c.subtitle);
        EXPECT_EQ(r.badge, c.badge);
    }
}

// page_offset reads only leading decimal digits. Text that starts with anything else, including a
// sign or a space, gives 0. Trailing text is ignored, so "60abc" is 60. Values past INT32_MAX
// clamp to INT32_MAX. next_page_token adds offset and count without wrapping or clamping:
// INT32_MAX plus 20 gives "2147483667".
TEST(SpotifyPagingTest, TokensAreLeadingDecimalOffsets) {
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {"abc", 0},
        {"40", 40},
        {"60abc", 60},
        {"-5", 0},
        {" 7", 0},
        {"0050", 50},
        {"2147483647", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
    };
    for (const auto& [token, offset] : cases) EXPECT_EQ(page_offset(token), offset) << token;
    EXPECT_EQ(next_page_token(40, 20), "60");
    EXPECT_EQ(next_page_token(INT32_MAX, 20), "2147483667");
}

// liked_page_has_more is true only when the page held at least one entry and offset + count stays
// below total. For example, 0 + 50 of 120 has more, but 100 + 20 reaches 120 and does not. Zero or
// negative counts, a zero total, and an offset past the total all give false.
TEST(SpotifyPagingTest, OnlyALikedPageThatHeldEntriesShortOfTheTotalHasASuccessor) {
    struct Case {
        int32_t offset, count, total;
        bool more;
    };
    const Case cases[] = {
        {0, 50, 120, true},  {50, 50, 120, true}, {100, 20, 120, false}, {0, 120, 120, false},
        {0, 0, 120, false},  // an empty page must not name itself as the next one
        {60, 0, 120, false}, {0, 50, 0, false},   {200, 0, 120, false},  {0, -1, 120, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(liked_page_has_more(c.offset, c.count, c.total), c.more)
            << c.offset << " + " << c.count << " of " << c.total;
    }
}

class SpotifySearchProviderTest : public SpotifyTest {
protected:
    SpotifySearchProvider& provider() {
        if (!provider_) provider_ = std::make_unique<SpotifySearchProvider>(connected_backend().bridge());
        return *provider_;
    }
    // Setting library_only sends the search to sp_search_library instead of sp_search, as the
    // failure cases below show.
    static SearchRequest query(const char* text, bool library = false) {
        SearchRequest r;
        r.kind = ProviderKind::spotify;
        r.query = text;
        r.library_only = library;
        return r;
    }
    void TearDown() override {
        // The provider holds the backend's bridge, so it is destroyed before SpotifyTest::TearDown
        // shuts the backends down.
        provider_.reset();
        SpotifyTest::TearDown();
    }

    std::unique_ptr<SpotifySearchProvider> provider_;
};

// A search page holds up to 20 results, and it names a next token (offset + 20) only when it came
// back full. "harbour" has 60 hits, so offset 40 gives 20 results and "60". "ferry" has 59, so
// offset 40 gives 19 results and no token. A token without leading digits counts as offset 0.
// Library searches ignore the token and return 50 results with no successor, although the library
// holds all 60 "harbour" tracks.
TEST_F(SpotifySearchProviderTest, PagesOfTwentyCarryTheNextOffset) {
    struct Case {
        const char* name;
        SearchRequest request;
        const char* token;
        size_t count;
        const char* next;
    };
    const Case cases[] = {
        {"20 at offset 40", query("harbour"), "40", 20, "60"},
        {"19 at offset 40", query("ferry"), "40", 19, ""},
        {"first page", query("harbour"), "", 20, "20"},
        {"a token without a number", query("harbour"), "abc", 20, "20"},
        {"library of 50", query("harbour", true), "", 50, ""},
        {"library with a token", query("harbour", true), "40", 50, ""},
    };
    // This unpaged first page is the reference that the "abc" case must match id for id.
    const SearchOutcome first = run_search(provider(), query("harbour"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchOutcome o = run_search(provider(), c.request, c.token);
        ASSERT_TRUE(o.ok) << o.error.message;
        EXPECT_EQ(o.page.results.size(), c.count);
        EXPECT_EQ(o.page.next_page_token, c.next);
        // has_more must agree with whether a next token was given.
        EXPECT_EQ(o.page.has_more, *c.next != '\0');
        if (std::string(c.token) == "abc") {
            EXPECT_EQ(o.ids(), first.ids());
        }
    }
    const SearchOutcome at40 = run_search(provider(), query("harbour"), "40");
    // Offsets are zero-based in catalogue order, so offset 40 starts at track t040.
    EXPECT_EQ(at40.page.results.front().id, "spotify:track:t040");
    // No result set returned by the bridge during these searches is still live.
    EXPECT_EQ(dusklet_control_live_sets(), 0);
}

TEST_F(SpotifySearchProviderTest, HitsAreReadIntoResultsInOrder) {
    // The three "badge" tracks carry 61000 ms, 999 ms and no duration, so the badge and subtitle
    // rules are checked through real hits. id and uri both carry the track URI.
    const SearchOutcome o = run_search(provider(), query("badge"));
    ASSERT_TRUE(o.ok) << o.error.message;
    ASSERT_EQ(o.page.results.size(), 3u);
    const SearchResult& minute = o.page.results[0];
    EXPECT_EQ(minute.kind, ProviderKind::spotify);
    EXPECT_EQ(minute.media_type, MediaType::track);
    EXPECT_EQ(minute.id, "spotify:track:badge1");
    EXPECT_EQ(minute.uri, "spotify:track:badge1");
    EXPECT_EQ(minute.title, "Badge Minute");
    EXPECT_EQ(minute.subtitle, "Mara Quill " + kEnDash + " Quiet");
    EXPECT_EQ(minute.badge, "1:01");
    EXPECT_EQ(minute.description, "");
    EXPECT_TRUE(minute.playable);
    EXPECT_FALSE(minute.is_live);
    EXPECT_EQ(o.page.results[1].subtitle, "Mara Quill");
    EXPECT_EQ(o.page.results[1].badge, "0:00");
    EXPECT_EQ(o.page.results[2].subtitle, "Quiet");
    EXPECT_EQ(o.page.results[2].badge, "TRACK");
    // Three hits fill less than a page of 20, so there is no successor.
    EXPECT_FALSE(o.page.has_more);

    const SearchOutcome library = run_search(provider(), query("song 57", true));
    ASSERT_TRUE(library.ok);
    ASSERT_EQ(library.page.results.size(), 1u);
    // The artwork URL is copied unchanged from the library entry.
    EXPECT_EQ(library.page.results[0].artwork_url, "http://127.0.0.1:9/art/57.jpg");

    // The library holds every kind; only tracks are played directly.
    const SearchOutcome kinds = run_search(provider(), query("badge", true));
    ASSERT_TRUE(kinds.ok);
    struct Want {
        MediaType type;
        const char* title;
        std::string subtitle;
        const char* badge;
        bool playable;
    };
    // The library returns the album, the artist and the playlist before the three tracks, and only
    // the tracks are playable.
    const Want want[] = {
        {MediaType::album, "Badge Album", "Mara Quill", "ALBUM", false},
        {MediaType::artist, "Badge Artist", "", "ARTIST", false},
        {MediaType::playlist, "Badge Mix", "by listener", "PLAYLIST", false},
        {MediaType::track, "Badge Minute", "Mara Quill " + kEnDash + " Quiet", "1:01", true},
        {MediaType::track, "Badge Blink", "Mara Quill", "0:00", true},
        {MediaType::track, "Badge Silence", "Quiet", "TRACK", true},
    };
    ASSERT_EQ(kinds.page.results.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const SearchResult& r = kinds.page.results[i];
        SCOPED_TRACE(r.title);
        EXPECT_EQ(r.media_type, want[i].type);
        EXPECT_EQ(r.title, want[i].title);
        EXPECT_EQ(r.subtitle, want[i].subtitle);
        EXPECT_EQ(r.badge, want[i].badge);
        EXPECT_EQ(r.playable, want[i].playable);
        EXPECT_EQ(r.kind, ProviderKind::spotify);
    }
    EXPECT_FALSE(kinds.page.has_more);
}

// Without a bridge, the provider fails with a fixed message, names the null bridge in detail, and
// is not retryable. Bridge failures are retryable. Their message is the bridge's text, or "Search
// failed" when that text is empty, and their detail keeps the raw text.
TEST_F(SpotifySearchProviderTest, FailuresFillTheErrorAsTheBridgeGaveThem) {
    SpotifySearchProvider none(nullptr);
    SearchOutcome o = run_search(none, query("harbour"));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error.provider, "Spotify");
    EXPECT_EQ(o.error.message, "Spotify is not connected");
    EXPECT_EQ(o.error.detail, "bridge_ is null");
    EXPECT_FALSE(o.error.retryable);

    struct Case {
        const char* function;
        const char* injected;
        bool library;
        const char* message;
    };
    const Case cases[] = {
        {"sp_search", "rate limited, try later", false, "rate limited, try later"},
        {"sp_search", "", false, "Search failed"},
        {"sp_search_library", "library unavailable", true, "library unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Connects the backend first, so the failure armed on the next line is not consumed before
        // the search.
        provider();
        dusklet_control_fail_next(c.function, c.injected);
        o = run_search(provider(), query("harbour", c.library));
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error.provider, "Spotify");
        EXPECT_EQ(o.error.message, c.message);
        EXPECT_EQ(o.error.detail, c.injected);
        EXPECT_TRUE(o.error.retryable);
    }
}

// A cancel already set stops the search before sp_search is called. A cancel set while sp_search
// is held inside the bridge throws its results away. In both cases the error stays empty and not
// retryable, which tells a cancelled search apart from a bridge failure.
TEST_F(SpotifySearchProviderTest, ACancelBeforeOrAfterTheCallFailsWithTheErrorUntouched) {
    provider();
    std::atomic<bool> cancel{true};
    SearchOutcome o = run_search(provider(), query("harbour"), "", &cancel);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error.message, "");
    EXPECT_EQ(o.error.provider, "");
    EXPECT_FALSE(o.error.retryable);
    EXPECT_EQ(dusklet_control_call_count("sp_search"), 0);

    cancel = false;
    dusklet_control_hold("sp_search");
    std::thread worker([&] { o = run_search(provider(), query("harbour"), "", &cancel); });
    // wait_held returns 1 once the worker's call is parked (a 10 s limit), so cancel is set
    // strictly while sp_search is in flight.
    ASSERT_EQ(dusklet_control_wait_held("sp_search", 1, 10000), 1);
    cancel = true;
    dusklet_control_release("sp_search");
    // o is written by the worker and read only after this join.
    worker.join();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error.message, "");
    EXPECT_EQ(o.error.detail, "");
    EXPECT_TRUE(o.page.results.empty());
    // One call in total, because the first cancelled search never reached sp_search.
    EXPECT_EQ(dusklet_control_call_count("sp_search"), 1);
    EXPECT_EQ(dusklet_control_live_sets(), 0);  // the set that came back was released
}

}  // namespace
}  // namespace spotify_test
