// Following the item the panel started: what ends it and moves the shared
// queue on, and what keeps it; the player the panel shows.
#include <string>

#include "dusklet/dusklet_control.h"
#include "tests/rivulo/panel/panel_fixture.h"
#include "tests/support/param_name.h"

namespace rivulo_panel_test {
namespace {

// Two queued addresses; the tests tell which item the session started by comparing each recorded
// resolve request's url with these.
constexpr const char* kFirst = "https://video.example/watch?v=first";
constexpr const char* kSecond = "https://video.example/watch?v=second";

// A resolve error of the given kind. A network error leaves a retry pending (pending_retry), while
// unsupported_url leaves none (final_error).
ResolveError failure(ErrorKind kind) {
    ResolveError e;
    e.kind = kind;
    e.message = "Resolve failed";
    return e;
}

// One following case: `what` names the case in messages and in the test name, `disturb` acts on
// the playing first item, and `advances` says whether the queue must then move on to the second
// item.
struct FollowCase {
    const char* what;
    std::function<void(PanelTest&)> disturb;
    bool advances;
};

class PanelFollowItem : public PanelTest {
protected:
    // The first of two queued items plays (a 2 s sound) and has been seen playing.
    void play_first() {
        // next() must have started the first item's resolve. It gets tone.m4a with pattern.mp4 as
        // its 1080p variant, so a quality change has another variant to open. The extra frame lets
        // the panel note that it has seen the item playing.
        start();
        queue().append(item(kFirst));
        queue().append(item(kSecond));
        panel().playback().next();
        ASSERT_EQ(app().resolves.starts.back().request.url, kFirst);
        resolve_current("tone.m4a", "pattern.mp4");
        ASSERT_EQ(session().state(), PlaybackState::playing);
        frame();
        ASSERT_TRUE(panel().has_seen_playing());
    }
    // An empty string when the queue has no current item, so comparisons with kFirst fail instead
    // of dereferencing null.
    std::string current_uri() { return queue().current() != nullptr ? queue().current()->uri : std::string(); }
};

class PanelFollowTest : public PanelFollowItem, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(PanelFollowTest, Item) {
    const FollowCase& c = GetParam();
    play_first();
    // Resolve starts made before the disturbance. The non-advancing branch checks only starts made
    // after it.
    const size_t starts = app().resolves.starts.size();
    c.disturb(*this);
    if (c.advances) {
        // Polls in 0.05 s frames until the queue's current item is the second one; that item's
        // resolve must be the latest start.
        EXPECT_TRUE(frames_until([&] { return current_uri() == kSecond; }, 0.05)) << c.what;
        EXPECT_EQ(app().resolves.starts.back().request.url, kSecond);
    } else {
        for (int i = 0; i < 30; ++i) frame(0.05);  // shorter than either variant
        EXPECT_EQ(current_uri(), kFirst) << c.what;
        // Later starts may be the first item again (a retry or another variant), but none may be
        // the second item.
        for (size_t i = starts; i < app().resolves.starts.size(); ++i) {
            EXPECT_NE(app().resolves.starts[i].request.url, kSecond) << c.what;
        }
    }
}

// No disturbance: the 2 s sound plays to its end, which must advance the queue.
void nothing(PanelTest&) {}
void user_stop(PanelTest& test) {
    test.panel_session().stop();
}
void pause(PanelTest& test) {
    test.panel_session().toggle_pause();
}
// Reopens the first item and fails it with a network error. The fake clock never moves here, so
// the retry stays pending through every frame that follows.
void pending_retry(PanelTest& test) {
    test.panel_session().open_url(kFirst);
    test.panel_session().on_resolve_error(failure(ErrorKind::network));
    ASSERT_TRUE(test.panel_session().retry_pending());
}
void quality_change(PanelTest& test) {
    test.panel_session().cycle_quality();  // auto -> 1080p: the other variant opens
    ASSERT_EQ(test.panel_session().selected_variant(), 1);
}
// Puts a link on the desktop clipboard and pastes it through the panel's playback controls.
void pasted_address(PanelTest& test) {
    test.desktop_clipboard("https://video.example/watch?v=pasted");
    test.panel_ref().playback().paste_url();
}

// A link pasted over the playing item takes the player from it. The item was
// not heard to its end: it waits first in the queue, the link's end passes
// over nothing, and Next plays the item again.
TEST_F(PanelFollowItem, APastedAddressTakesThePlayerAndTheItemWaitsFirst) {
    play_first();
    pasted_address(*this);
    EXPECT_FALSE(queue().has_current());
    ASSERT_EQ(queue().upcoming().size(), 2u);
    EXPECT_EQ(queue().upcoming()[0].uri, kFirst);
    EXPECT_EQ(queue().upcoming()[1].uri, kSecond);

    resolve_current("tone.m4a");  // the link plays
    const size_t starts = app().resolves.starts.size();
    // The link plays tone.m4a to its end. Ten more frames give following time to wrongly start
    // something before the start count is checked.
    ASSERT_TRUE(frames_until([&] { return session().stopped_at_end(); }, 0.05));
    for (int i = 0; i < 10; ++i) frame(0.05);
    EXPECT_EQ(app().resolves.starts.size(), starts) << "the link's end started another item";
    EXPECT_EQ(queue().upcoming().size(), 2u);

    // Next takes the waiting first item, so the pasted link left it in the queue.
    panel().playback().next();
    EXPECT_EQ(current_uri(), kFirst);
    EXPECT_EQ(app().resolves.starts.back().request.url, kFirst);
}
// unsupported_url schedules no retry, so following treats the item as done and the queue advances,
// as at a natural end.
void final_error(PanelTest& test) {
    test.panel_session().open_url(kFirst);
    test.panel_session().on_resolve_error(failure(ErrorKind::unsupported_url));
    ASSERT_FALSE(test.panel_session().retry_pending());
}

// Builds each instance's gtest name from its description through param_name.
std::string case_name(const ::testing::TestParamInfo<FollowCase>& param_info) {
    return kelvane::test_support::param_name(param_info.param.what);
}

INSTANTIATE_TEST_SUITE_P(Following, PanelFollowTest,
                         ::testing::Values(FollowCase{"the end of the media", nothing, true},
                                           FollowCase{"a user's stop", user_stop, false},
                                           FollowCase{"a pause", pause, false},
                                           FollowCase{"a pending retry", pending_retry, false},
                                           FollowCase{"a quality change", quality_change, false},
                                           FollowCase{"a final error", final_error, true}),
                         case_name);

class PanelFollowCasesTest : public PanelTest {};

TEST_F(PanelFollowCasesTest, RepeatOneStartsTheSameItemAgain) {
    start();
    queue().append(item(kFirst));
    queue().append(item(kSecond));
    // With repeat mode 2, the end of the first item must start the first item again rather than
    // the second.
    queue().set_repeat_mode(2);
    panel().playback().next();
    resolve_current("tone.m4a");
    const size_t starts = app().resolves.starts.size();
    // Waits for any new resolve start, then checks that it was the first item's address.
    ASSERT_TRUE(frames_until([&] { return app().resolves.starts.size() > starts; }, 0.05));
    EXPECT_EQ(app().resolves.starts.back().request.url, kFirst);
    EXPECT_EQ(queue().current()->uri, kFirst);
}

TEST_F(PanelFollowCasesTest, AMusicStreamingItemThatEndsMovesTheQueueOn) {
    setup.spotify = true;
    start();
    queue().append(item("spotify:track:t000", ProviderKind::spotify));  // 1 s
    queue().append(item("spotify:track:t001", ProviderKind::spotify));
    panel().playback().next();
    spotify_play_for(300);
    EXPECT_EQ(panel().current_player(), 2);
    EXPECT_TRUE(panel().has_seen_playing());
    spotify_play_for(1000);
    ASSERT_TRUE(frames_until([&] { return queue().current()->uri == "spotify:track:t001"; }));
    ASSERT_EQ(dusklet_control_sync(), 0);
    spotify_play_for(100);
    EXPECT_EQ(app().spotify->playback_snapshot().track_uri, "spotify:track:t001");
}

TEST_F(PanelFollowCasesTest, AMusicStreamingItemWithoutABackendPlaysOnTheSession) {
    start();
    // With no backend set up, the session resolves the spotify: URI as an address, and the panel
    // records itself as the last playing panel.
    panel().playback().play_queue_item(item("spotify:track:t000", ProviderKind::spotify));
    EXPECT_EQ(panel().current_player(), 1);
    ASSERT_FALSE(app().resolves.starts.empty());
    EXPECT_EQ(app().resolves.starts.back().request.url, "spotify:track:t000");
    EXPECT_EQ(app().last_playing.panel_id, panel_id());
}

TEST_F(PanelFollowCasesTest, ARunningSessionKeepsThePanelAfterAMusicStreamingTrack) {
    setup.spotify = true;
    start();
    panel().playback().play_queue_item(item("spotify:track:t000", ProviderKind::spotify));
    spotify_play_for(1300);  // played to its end; the backend still counts as active
    ASSERT_TRUE(app().spotify->is_active());
    // A web item on the session must take the panel from the still-active backend. The status
    // label, built as "No media playing", must read "Playing".
    panel().playback().play_queue_item(item(kFirst));
    resolve_current("pattern.mp4");
    for (int i = 0; i < 5; ++i) frame();  // each frame draws the canvas
    EXPECT_EQ(panel().current_player(), 1);
    EXPECT_EQ(text("No media playing"), "Playing");
}

}  // namespace
}  // namespace rivulo_panel_test
