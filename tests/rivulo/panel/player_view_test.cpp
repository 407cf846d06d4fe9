// The player panel's view worked out without a host: the music-streaming
// backend's item, an empty queue, a long title, a failed search and the lists'
// rows, selections and labels.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rivulo/model/display_text.h"
#include "rivulo/panel/player_view.h"
#include "rivulo/playback/play_queue.h"
#include "rivulo/search/browse_model.h"
#include "rivulo/search/search_model.h"

namespace kelvane::plugin::rivulo {
namespace {

// A panel with a session that has nothing to play, the queue, browse and search.
struct ViewBench {
    // Checks player_view as a function of PlayerViewInputs alone, with no host. Each test fills a
    // ViewBench, changes input fields or the bench's own models, and compares the returned
    // PlayerView texts, flags, dropdown and list rows. The inputs hold pointers to the bench's
    // queue, browse model, search model and image map, so changes made to those models show up in
    // the next player_view call. Lists are worked out only when lists_due is set.
    PlayQueue queue;
    BrowseModel browse;
    SearchModel search{nullptr, 1};
    // Maps an artwork URL to an image handle. A row whose URL is in the map carries that handle,
    // and any other row carries 0.
    std::unordered_map<std::string, uint32_t> images;
    PlayerViewInputs in;

    // A session with quality "auto" is why most expected statuses end in "  auto".
    ViewBench() {
        in.has_session = true;
        in.quality = "auto";
        in.has_browse_service = true;
        in.queue = &queue;
        in.browse = &browse;
        in.search = &search;
        in.row_images = &images;
        in.lists_due = true;
    }
};

// The artwork URL is built from the uri, so each queued item has its own image URL.
QueueItem queued(const std::string& uri, const std::string& title, int32_t duration_ms = 0, bool live = false) {
    QueueItem item;
    item.uri = uri;
    item.title = title;
    item.artwork_url = "http://127.0.0.1/" + uri + ".png";
    item.duration_ms = duration_ms;
    item.is_live = live;
    return item;
}

// Time 65 000 of 200 000 ms reads "1:05 / 3:20", and the seek value is 65/200 = 0.325. With the
// backend available, Spotify heads the dropdown and is selected at index 0.
TEST(PlayerViewTest, TheBackendsItemPlayingHere) {
    ViewBench b;
    b.in.has_backend = true;
    b.in.backend_connected = true;
    b.in.backend_selected = true;
    b.in.backend_plays_here = true;
    b.in.backend_active = true;
    b.in.backend = {true, false, 65'000, 200'000, "spotify:track:1", "Song", "Band", "Album", ""};
    b.in.now_playing.source_label = "Spotify";
    b.in.now_playing.title = "Song";
    b.in.now_playing.subtitle = "Band";
    b.search.provider = ProviderKind::spotify;

    const PlayerView view = player_view(b.in);
    EXPECT_EQ(view.title, "Song");
    EXPECT_EQ(view.subtitle, "Band");
    EXPECT_EQ(view.status, "Spotify  auto");
    EXPECT_EQ(view.media_state, "Spotify playing");
    EXPECT_EQ(view.time, "1:05 / 3:20") << "the backend's clock, not the idle session's";
    EXPECT_TRUE(view.seek_shown);
    EXPECT_FLOAT_EQ(view.seek, 0.325f);
    EXPECT_TRUE(view.animate);
    EXPECT_FALSE(view.connect_shown);
    EXPECT_TRUE(view.backend_button_shown);
    EXPECT_EQ(view.dropdown_items, (std::vector<std::string>{"Spotify", "YouTube", "SoundCloud", "Twitch"}));
    EXPECT_EQ(view.dropdown_index, 0);
    EXPECT_EQ(view.provider_fallback, std::nullopt);

    struct BackendCase {
        const char* what;
        bool plays_here;
        bool connected;
        bool playing;
        std::string track;
        const char* media_state;
        const char* time;
    };
    // A connected backend with no track reads "Idle". When the track was started by another panel,
    // the state is still shown but the time falls back to "0:00" rather than the backend's clock.
    const BackendCase cases[] = {
        {"paused", true, true, false, "Song", "Spotify paused", "1:05 / 3:20"},
        {"no track, disconnected", true, false, false, "", "Spotify disconnected", "1:05 / 3:20"},
        {"no track, connected", true, true, false, "", "Idle", "1:05 / 3:20"},
        {"started by another panel", false, true, true, "Song", "Spotify playing", "0:00"},
    };
    for (const BackendCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a copy of the bench's inputs, so cases do not affect one another.
        PlayerViewInputs in = b.in;
        in.backend_plays_here = c.plays_here;
        in.backend_connected = c.connected;
        in.backend.is_playing = c.playing;
        in.backend.track_name = c.track;
        const PlayerView v = player_view(in);
        EXPECT_EQ(v.media_state, c.media_state);
        EXPECT_EQ(v.time, c.time);
        EXPECT_EQ(v.connect_shown, !c.connected) << "searching the backend's library needs it connected";
    }
}

TEST(PlayerViewTest, AnEmptyQueueAndNothingPlaying) {
    ViewBench b;
    // A selection of 4 on an empty queue is clamped to 0.
    b.in.queue_selection = 4;
    const PlayerView view = player_view(b.in);
    ASSERT_TRUE(view.lists);
    EXPECT_TRUE(view.lists->queue.rows.empty());
    EXPECT_EQ(view.lists->queue.selection, 0) << "a selection past the rows is clamped";
    EXPECT_EQ(view.lists->queue.label, "Queue is empty");
    EXPECT_EQ(view.title, "Rivulo");
    EXPECT_EQ(view.subtitle, "Open a playlist or search to start playback");
    EXPECT_EQ(view.status, "Idle  auto");
    EXPECT_EQ(view.media_state, "No media playing");
    EXPECT_EQ(view.time, "0:00");
    EXPECT_FALSE(view.seek_shown);
    EXPECT_FALSE(view.animate);
    EXPECT_EQ(view.page, PanelPage::now_playing);
    // The volume shown when the bench leaves volume and mute unset.
    EXPECT_EQ(view.volume_text, "Vol 100%");

    // Without a queue the label still reads empty. Without a session the status loses its quality,
    // and muting shows "Muted" in place of a percentage.
    b.in.queue = nullptr;
    b.in.has_session = false;
    b.in.muted = true;
    b.in.volume = 0.0f;
    const PlayerView bare = player_view(b.in);
    EXPECT_EQ(bare.lists->queue.label, "Queue is empty");
    EXPECT_EQ(bare.status, "Idle") << "no quality without a session";
    EXPECT_EQ(bare.media_state, "Idle");
    EXPECT_EQ(bare.volume_text, "Muted");

    b.in.lists_due = false;
    EXPECT_FALSE(player_view(b.in).lists) << "unchanged lists are not worked out";
}

TEST(PlayerViewTest, ALongTitleReachesEveryTextWhole) {
    // The title is longer than one byte per character and fits the display limit; every text that
    // holds it must keep it whole.
    ViewBench b;
    // The longest a title is kept, in characters of more than one byte.
    std::string title;
    while (title.size() + 4 <= kDisplayTextBytes) title += "\xF0\x9F\x8E\xB5";
    b.queue.append(queued("a", title, 61'000));
    // Makes "a" the current item, so only "b" is left as a queue row and the label counts one item
    // next up.
    ASSERT_TRUE(b.queue.advance());
    b.queue.append(queued("b", "Next"));
    b.in.now_playing.title = title;
    b.in.now_playing.source_label = "YouTube";
    b.in.queue_head = {QueueHead::Kind::playing, title, "", std::nullopt};
    b.queue.set_shuffle(true);
    // One cycle of the repeat mode after shuffle is set gives "Repeat All" in the status.
    b.queue.cycle_repeat_mode();

    const PlayerView view = player_view(b.in);
    EXPECT_EQ(view.title, title);
    EXPECT_EQ(view.lists->queue.label, "Now playing: " + title + "  Next up: 1");
    EXPECT_EQ(view.status, "YouTube  Shuffle On  Repeat All  auto");
    ASSERT_EQ(view.lists->queue.rows.size(), 1u);
    EXPECT_EQ(view.lists->queue.rows[0].detail, "Next");
}

// The hint to start something stands only where nothing is named: under an
// item's title it would say that nothing is there.
TEST(PlayerViewTest, ANamedItemWithoutASubtitleIsNotToldToStartPlayback) {
    // In each of the three states, a named item with no subtitle gets an empty subtitle, not the
    // start hint.
    ViewBench b;
    b.in.now_playing.title = "Second clip";
    b.in.now_playing.source_label = "YouTube";
    for (PlaybackState state : {PlaybackState::resolving, PlaybackState::playing, PlaybackState::stopped}) {
        SCOPED_TRACE(playback_state_name(state));
        b.in.session_state = state;
        const PlayerView view = player_view(b.in);
        EXPECT_EQ(view.title, "Second clip");
        EXPECT_EQ(view.subtitle, "");
    }
}

// One queue label for each QueueHead kind, all followed by the one item next up.
TEST(PlayerViewTest, TheQueuePageSaysWhatBecameOfItsItem) {
    ViewBench b;
    b.queue.append(queued("a", "First"));
    ASSERT_TRUE(b.queue.advance());
    b.queue.append(queued("b", "Second"));
    const std::optional<ComingRetry> none;
    // ComingRetry{2, 5, 8} reads as try 2 of 5 in 8 s. A wait of 0 drops "in N s", and with no
    // ComingRetry the try count is dropped too. The failed case's message is left out of the
    // label, and a default head asks Play/Pause to start the queue.
    const std::pair<QueueHead, const char*> cases[] = {
        {{QueueHead::Kind::resolving, "First", "", none}, "Resolving: First  Next up: 1"},
        {{QueueHead::Kind::opening, "First", "", none}, "Opening: First  Next up: 1"},
        // A retry that waits says when, and which try it is; the queue does not wait for good.
        {{QueueHead::Kind::retrying, "First", "Refused", ComingRetry{2, 5, 8}},
         "Failed to play, trying again in 8 s (2 of 5): First  Next up: 1"},
        {{QueueHead::Kind::retrying, "First", "Refused", ComingRetry{2, 5, 0}},
         "Failed to play, trying again (2 of 5): First  Next up: 1"},
        {{QueueHead::Kind::retrying, "First", "", none}, "Failed to play, trying again: First  Next up: 1"},
        {{QueueHead::Kind::playing, "First", "", none}, "Now playing: First  Next up: 1"},
        {{QueueHead::Kind::paused, "First", "", none}, "Paused: First  Next up: 1"},
        {{QueueHead::Kind::failed, "First", "Link not found", none},
         "Failed to play: First  Next up: 1. The queue waits here: Next plays the next item"},
        {{QueueHead::Kind::waiting, "First", "", none}, "No media playing (Play/Pause plays First)  Next up: 1"},
        {{}, "No media playing (Play/Pause starts the queue)  Next up: 1"},
    };
    for (const auto& [head, label] : cases) {
        b.in.queue_head = head;
        EXPECT_EQ(player_view(b.in).lists->queue.label, label);
    }
}

TEST(PlayerViewTest, AFailedSearchShowsItsMessage) {
    ViewBench b;
    // The search page with an error shows the error's message as its label, has no rows, and keeps
    // the query.
    b.in.view = PanelView::search;
    b.search.state = SearchState::error;
    b.search.query = "lofi";
    b.search.last_error.message = "YouTube search failed: no answer";
    const PlayerView view = player_view(b.in);
    EXPECT_EQ(view.page, PanelPage::search);
    EXPECT_EQ(view.lists->results.label, "YouTube search failed: no answer");
    EXPECT_TRUE(view.lists->results.rows.empty());
    EXPECT_EQ(view.query, "lofi");
    EXPECT_FALSE(view.connect_shown);

    struct SearchCase {
        const char* what;
        SearchState state;
        std::string query;
        size_t results;
        const char* label;
    };
    const SearchCase cases[] = {
        {"idle, nothing typed", SearchState::idle, "", 0, "Type a query and press Enter"},
        {"idle, typed", SearchState::idle, "lofi", 0, "Press Enter to search"},
        {"searching", SearchState::searching, "lofi", 0, "Searching..."},
        {"no results", SearchState::results, "lofi", 0, "0 results"},
        {"two results", SearchState::results, "lofi", 2, "2 results"},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        b.search.state = c.state;
        b.search.query = c.query;
        // Fills the results with the case's number of default results, so only the count matters
        // to the label.
        b.search.results.assign(c.results, SearchResult{});
        EXPECT_EQ(player_view(b.in).lists->results.label, c.label);
    }

    // Spotify is chosen but there is no backend: the dropdown drops Spotify, and the view names
    // YouTube as the fallback at index 0.
    b.search.provider = ProviderKind::spotify;  // but no backend
    const PlayerView fallback = player_view(b.in);
    EXPECT_EQ(fallback.dropdown_items, (std::vector<std::string>{"YouTube", "SoundCloud", "Twitch"}));
    EXPECT_EQ(fallback.dropdown_index, 0);
    EXPECT_EQ(fallback.provider_fallback, ProviderKind::youtube);
    EXPECT_FALSE(fallback.connect_shown) << "the search falls back to a provider that needs no login";

    // With no search model, the label is the idle hint, the dropdown is empty with index -1, and
    // has_search is false.
    b.in.search = nullptr;
    const PlayerView none = player_view(b.in);
    EXPECT_EQ(none.lists->results.label, "Type a query and press Enter");
    EXPECT_TRUE(none.dropdown_items.empty());
    EXPECT_EQ(none.dropdown_index, -1);
    EXPECT_FALSE(none.has_search);
}

TEST(PlayerViewTest, ListRowsSelectionsAndLabels) {
    ViewBench b;
    // A playlist, a clip with no subtitle and a live stream give the three badge kinds: "OPEN", a
    // duration and "LIVE".
    BrowseItem playlist{ProviderKind::youtube, "pl", "Mix", "12 videos", "http://127.0.0.1/pl.png", true, false, 0};
    BrowseItem clip{ProviderKind::youtube, "v1", "Clip", "", "http://127.0.0.1/v1.png", false, false, 3'723'000};
    BrowseItem stream{ProviderKind::twitch, "s1", "Stream", "chan", "", false, true, 0};
    b.browse.provider = ProviderKind::youtube;
    b.browse.items = {playlist, clip, stream};
    // A selection of 9 over three rows is clamped to the last row, 2.
    b.browse.selection = 9;
    // Only the clip's artwork has a handle, so only its row carries an image (42).
    b.images["http://127.0.0.1/v1.png"] = 42;
    SearchResult shown_only;
    shown_only.id = "ch";
    shown_only.title = "A channel";
    shown_only.badge = "ARTIST";
    b.search.results = {shown_only};

    const PlayerView view = player_view(b.in);
    // The clip's 3 723 000 ms reads "1:02:03", and its empty subtitle becomes a missing meta.
    // Every playable row has flag 1.
    const std::vector<PanelRow> want = {{"pl", "Mix", "12 videos", "OPEN", 0, 1},
                                        {"v1", "Clip", std::nullopt, "1:02:03", 42, 1},
                                        {"s1", "Stream", "chan", "LIVE", 0, 1}};
    EXPECT_EQ(view.lists->library.rows, want);
    EXPECT_EQ(view.lists->browse.rows, want);
    EXPECT_EQ(view.lists->library.selection, 2);
    EXPECT_EQ(view.lists->library.label, "YouTube");
    EXPECT_EQ(view.lists->browse.label, "Choose a library item from the sidebar");
    // The search result has no duration or container info and gets flag 0, so it is shown but
    // cannot be chosen.
    EXPECT_EQ(view.lists->results.rows, (std::vector<PanelRow>{{"ch", "A channel", std::nullopt, "ARTIST", 0, 0}}))
        << "a result that cannot be played is shown, not chosen";

    // A playlist open: the sidebar keeps the top level, the page shows the playlist.
    b.browse.saved_root_items = b.browse.items;
    b.browse.items = {clip};
    b.browse.showing_children = true;
    b.browse.parent_title = "Mix";
    b.in.library_selection = 1;
    b.in.compact = true;
    const PlayerView open = player_view(b.in);
    EXPECT_EQ(open.page, PanelPage::browse);
    EXPECT_EQ(open.lists->library.rows.size(), 3u);
    EXPECT_EQ(open.lists->library.selection, 1);
    EXPECT_EQ(open.lists->browse.selection, 0);
    EXPECT_EQ(open.lists->browse.label, "Mix");
    EXPECT_EQ(open.lists->library.label, "Sidebar hidden");
    EXPECT_FALSE(open.sidebar_shown);
    EXPECT_EQ(open.lists->artwork_urls.size(), 5u);

    // While the open playlist loads, the page label says so in place of its title.
    b.browse.loading = true;
    EXPECT_EQ(player_view(b.in).lists->browse.label, "Loading playlist...");
}

TEST(PlayerViewTest, TheSessionsStatesAsTexts) {
    ViewBench b;
    // Position 25 s of 100 s gives the expected time "0:25 / 1:40".
    b.in.session_duration_s = 100;
    b.in.session_position_s = 25;
    b.in.session_error = "Video unavailable";
    struct StateCase {
        PlaybackState state;
        bool live;
        const char* media_state;
        bool animate;
    };
    // Only ready, stopped and error do not animate. In the error state, the session's error text
    // becomes both the media state and the subtitle.
    const StateCase cases[] = {
        {PlaybackState::resolving, false, "Resolving media...", true},
        {PlaybackState::ready, false, "Ready", false},
        {PlaybackState::opening, false, "Opening stream...", true},
        {PlaybackState::playing, false, "Playing", true},
        {PlaybackState::playing, true, "Live playback", true},
        {PlaybackState::paused, false, "Paused", true},
        {PlaybackState::refreshing, false, "Refreshing stream...", true},
        {PlaybackState::stopped, false, "Stopped", false},
        {PlaybackState::error, false, "Video unavailable", false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.media_state);
        b.in.session_state = c.state;
        b.in.session_live = c.live;
        b.in.now_playing.is_live = c.live;
        const PlayerView view = player_view(b.in);
        EXPECT_EQ(view.media_state, c.media_state);
        EXPECT_EQ(view.animate, c.animate);
        EXPECT_EQ(view.time, c.live ? "LIVE" : "0:25 / 1:40");
        EXPECT_EQ(view.seek_shown, !c.live);
        EXPECT_EQ(view.subtitle, c.state == PlaybackState::error ? "Video unavailable"
                                                                 : "Open a playlist or search to start playback");
        // With no source to name, a failed session is not idle, and one on
        // its way shows its state where a queue item names its provider.
        const std::string status = c.state == PlaybackState::error     ? "Error"
                                   : c.state == PlaybackState::stopped ? "Idle"
                                                                       : c.media_state;
        EXPECT_EQ(view.status, status + "  auto");
    }
    b.in.session_state = PlaybackState::error;
    // An error with a retry coming animates so that its countdown moves.
    b.in.session_retry_coming = true;
    EXPECT_TRUE(player_view(b.in).animate) << "a retry's countdown moves";
    b.in.session_retry_coming = false;
    // A source label replaces the state word in the status, whatever the state.
    b.in.now_playing.source_label = "SoundCloud";
    EXPECT_EQ(player_view(b.in).status, "SoundCloud  auto") << "the source is named whatever the state";
    b.in.now_playing.source_label.clear();

    b.in.session_state = PlaybackState::playing;
    b.in.session_live = false;
    b.in.now_playing.is_live = false;
    // Position 150 s past a 100 s duration holds the seek value at 1.
    b.in.session_position_s = 150;
    EXPECT_FLOAT_EQ(player_view(b.in).seek, 1.0f) << "a position past the end holds the slider at its end";
}

}  // namespace
}  // namespace kelvane::plugin::rivulo
