// The four lists' rows and labels, activation, continuation through an open
// playlist, the status texts, and the text formats.
#include <cmath>
#include <limits>

#include "rivulo/session/idle_reason.h"
#include "tests/rivulo/panel/panel_fixture.h"

namespace rivulo_panel_test {
namespace {

using namespace kelvane::devhost;

// Drives the panel's four lists through the fixture. Each test fills `setup` (library entries,
// container listings, browse gates, host-table changes), calls start(), then runs frames, key
// presses and user activations, and checks stored widget rows, named texts and queue state. Widget
// state only reflects a change after a frame, and frames_until keeps running frames until its
// condition holds. The library from SetUp has five top-level entries, one of them the container
// "mix", whose listing puts a nested container between tracks so that Next and Previous
// continuation can be seen skipping it. kKeyB is the key this suite presses to hide the sidebar
// before Tab is used.
constexpr int32_t kKeyB = 66;

BrowseItem entry(const std::string& id, int32_t duration_ms, bool container = false, bool live = false) {
    BrowseItem b;
    b.kind = ProviderKind::youtube;
    b.id = id;
    b.title = "Title of " + id;
    b.subtitle = id == "plain" ? "" : "by someone";
    b.duration_ms = duration_ms;
    b.is_container = container;
    b.is_live = live;
    return b;
}

// Negative and NaN inputs both give "0:00". 59.6 gives "1:00", so seconds are rounded, not
// truncated. Infinity and 1e300 land on the same text, so a huge input is capped rather than
// overflowing.
TEST(PanelTextTest, DurationsAndTimeTexts) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Example: 3725 s is 1 h, 2 min and 5 s, which gives "1:02:05". The hour field appears only
    // when it is nonzero, as in "1:00".
    const Case cases[] = {{3725.0, "1:02:05"},    {59.6, "1:00"},
                          {0.0, "0:00"},          {-5.0, "0:00"},
                          {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "596523:14:07"},
                          {1e300, "596523:14:07"}};
    for (const Case& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
    // A zero duration shows the position alone, a nonzero one adds " / duration", and the live
    // flag replaces both with "LIVE".
    EXPECT_EQ(format_time_text(75.4, 0, false), "1:15");
    EXPECT_EQ(format_time_text(75.4, 200, false), "1:15 / 3:20");
    EXPECT_EQ(format_time_text(75.4, 200, true), "LIVE");
}

class PanelListsTest : public PanelTest {
protected:
    // The base SetUp runs first, and `setup` is filled before any test calls start(). The tests
    // depend on this order: "mix" is library row 3, and in its listing the container "sub" is row
    // 1, so continuing from t1 lands on t2 at row 2.
    void SetUp() override {
        PanelTest::SetUp();
        setup.library = {entry("long", 3725000), entry("minute", 59600), entry("plain", 0), entry("mix", 0, true, true),
                         entry("radio", 0, false, true)};
        BrowseListing mix;
        mix.parent_id = "mix";
        mix.parent_title = "Evening Mix";
        mix.items = {entry("t1", 1000), entry("sub", 0, true), entry("t2", 2000), entry("t3", 3000)};
        setup.containers["mix"] = mix;
    }
    // Collects one list widget's row badges in row order, so a whole list can be compared at once.
    std::vector<std::optional<std::string>> badges(WidgetHandle list_widget) {
        std::vector<std::optional<std::string>> out;
        for (const StoredRow& r : w(list_widget).list_rows) out.push_back(r.badge);
        return out;
    }
};

// Each row's text is the id, its detail is the title and its meta is the subtitle. All rows carry
// flag 1. The badges show that a container reads "OPEN" even when it is also live, and that a
// zero-length entry that is not live has no badge.
TEST_F(PanelListsTest, LibraryRowsCarryTheirFieldsAndBadges) {
    start();
    ASSERT_TRUE(frames_until([&] { return w(list(0)).list_rows.size() == 5; }));
    const std::vector<StoredRow>& rows = w(list(0)).list_rows;
    EXPECT_EQ(rows[0].text, "long");
    EXPECT_EQ(rows[0].detail, "Title of long");
    EXPECT_EQ(rows[0].meta, "by someone");
    EXPECT_EQ(rows[2].meta, std::nullopt);  // an empty subtitle is none
    for (const StoredRow& r : rows) EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(badges(list(0)),
              (std::vector<std::optional<std::string>>{"1:02:05", "1:00", std::nullopt, "OPEN", "LIVE"}));
    EXPECT_EQ(text("Choose a provider"), "YouTube");
    EXPECT_EQ(text("Browse"), "Choose a library item from the sidebar");
    EXPECT_TRUE(shown(named("No media playing")));
}

TEST_F(PanelListsTest, OpeningAPlaylistShowsItThenNextContinuesThroughIt) {
    // The playlist's entries wait until the panel has been seen loading them.
    setup.browse_gates = &browse_gates;
    // Only the root gate is open, so the top-level listing arrives while the "mix" listing is held
    // back.
    browse_gates.open("root");
    start();
    ASSERT_TRUE(frames_until([&] { return w(list(0)).list_rows.size() == 5; }));
    // The playlist's entries must be fetched: the refresh that follows still
    // shows the now-playing page with the focus on Play/Pause.
    ASSERT_TRUE(user().activate(list(0), 3));
    // One frame with the "mix" gate still shut shows the loading text on the page.
    frame();
    EXPECT_EQ(text("Browse"), "Loading...");  // not showing the playlist yet
    // Opening the gate lets the fetch finish, which fills list(1) with the four entries of the
    // listing.
    browse_gates.open("mix");
    ASSERT_TRUE(frames_until([&] { return w(list(1)).list_rows.size() == 4; }));
    EXPECT_TRUE(shown(list(1)));
    EXPECT_EQ(text("Browse"), "Evening Mix");
    EXPECT_EQ(w(list(0)).list_rows.size(), 5u);  // the sidebar keeps the top level

    // Play the first track, then Next past the end of the queue: the
    // playlist's next playable entry (the container is skipped) plays and is selected.
    ASSERT_TRUE(user().activate(list(1), 0));
    // Activating the first playlist row queues t1 and starts a resolve whose URL is the entry's
    // id.
    ASSERT_EQ(queue().current()->uri, "t1");
    EXPECT_EQ(app().resolves.starts.back().request.url, "t1");
    // The queue has no further items, so Next takes the playlist's next playable entry. The browse
    // selection moves to row 2 because the container at row 1 is skipped.
    panel().playback().next();
    EXPECT_EQ(queue().current()->uri, "t2");
    EXPECT_EQ(panel().browse_model().selection, 2);
    panel().playback().next();
    EXPECT_EQ(queue().current()->uri, "t3");
    // Records the number of resolve starts so the test can check that Next from t3, the last
    // entry, starts nothing new.
    const size_t starts = app().resolves.starts.size();
    panel().playback().next();  // the last track: nothing follows
    EXPECT_EQ(app().resolves.starts.size(), starts);

    // Escape goes back to the top level in the sidebar's focus.
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    // Clears the focus before Escape. The key must report itself handled (1), and afterwards the
    // focus is on the sidebar list.
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyEscape), 1);
    EXPECT_FALSE(panel().browse_model().showing_children);
    EXPECT_EQ(p->focused_widget, list(0));
}

TEST_F(PanelListsTest, PreviousStepsBackThroughTheOpenPlaylist) {
    // Same setup as the Next test, but playback starts from the playlist's last entry.
    start();
    ASSERT_TRUE(frames_until([&] { return w(list(0)).list_rows.size() == 5; }));
    ASSERT_TRUE(user().activate(list(0), 3));
    ASSERT_TRUE(frames_until([&] { return w(list(1)).list_rows.size() == 4; }));
    // The last track first, with nothing before it in the queue: Prev takes
    // the playlist's playable entry before it.
    ASSERT_TRUE(user().activate(list(1), 3));
    ASSERT_EQ(queue().current()->uri, "t3");
    // Previous from t3 with nothing earlier in the queue takes the playlist's playable entry
    // before it, selects row 2 and starts its resolve.
    panel().playback().previous();
    EXPECT_EQ(queue().current()->uri, "t2");
    EXPECT_EQ(panel().browse_model().selection, 2);
    EXPECT_EQ(app().resolves.starts.back().request.url, "t2");
}

// The first activation loads "mix" and Escape goes back to the top level. The second activation is
// served from the cache.
TEST_F(PanelListsTest, ACachedPlaylistOpensOnTheBrowsePageWithTheFocus) {
    start();
    ASSERT_TRUE(frames_until([&] { return w(list(0)).list_rows.size() == 5; }));
    ASSERT_TRUE(user().activate(list(0), 3));
    ASSERT_TRUE(frames_until([&] { return w(list(1)).list_rows.size() == 4; }));
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;
    ASSERT_EQ(press(kKeyEscape), 1);
    frame();                                   // the sidebar's selection is written back
    ASSERT_TRUE(user().activate(list(0), 3));  // from the cache this time
    // A cached open sets showing_children right away, with no frame needed. The next frame shows
    // list(1) and gives it the focus.
    EXPECT_TRUE(panel().browse_model().showing_children);
    frame();
    EXPECT_TRUE(shown(list(1)));
    EXPECT_EQ(p->focused_widget, list(1));
}

TEST_F(PanelListsTest, QueueLabelAndPlayingASelectedQueueRow) {
    start();
    queue().append(item("q1", ProviderKind::youtube, "First"));
    queue().append(item("q2", ProviderKind::youtube, "Second"));
    // The queue was changed directly, outside the panel, so the panel is marked dirty before the
    // next frame draws it.
    panel().mark_dirty();
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;
    ASSERT_EQ(press(kKeyB), 1);  // sidebar hidden: Tab shows the queue
    ASSERT_EQ(press(kKeyTab), 1);
    frame();
    // The widget is looked up by its name. Its label counts the two waiting items and tells
    // Play/Pause to start the queue.
    EXPECT_EQ(text("Queue is empty"), "No media playing (Play/Pause starts the queue)  Next up: 2")
        << "items wait: the queue is not empty";
    ASSERT_TRUE(user().select(list(3), 1));
    // Plays the row picked by select(list(3), 1). q2 becomes current and the label names it as
    // resolving.
    panel().lists().play_queue_selection();
    EXPECT_EQ(queue().current()->uri, "q2");
    frame();
    EXPECT_EQ(text("Queue is empty"), "Resolving: Second") << "named playing only once it plays";
    EXPECT_EQ(text("Rivulo"), "Second");
}

// A queue item whose link is refused is tried again on the back-off: until
// the tries are over the queue page says which try comes and when, and
// that the queue waits only once they are.
TEST_F(PanelListsTest, ARetryThatIsComingIsSaidUntilTheTriesAreOver) {
    // Each round fails the current item, checks the full wait, then the wait after 1.5 s, then the
    // state once the whole wait has passed. The waits double from 4 and stop at 60, and the sixth
    // failure ends the tries.
    start();
    queue().append(item("https://video.example/watch?v=a", ProviderKind::youtube, "First clip"));
    queue().append(item("https://video.example/watch?v=b", ProviderKind::youtube, "Second clip"));
    // Starts the first queued item, leaving one item behind it, hence "Next up: 1".
    panel().playback().next();
    ResolveError refused;
    refused.kind = ErrorKind::network;
    refused.message = "Refused";
    // The expected wait before each of the five tries.
    const int64_t waits[] = {4, 8, 16, 32, 60};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("retry " + std::to_string(n));
        // The part of the label that follows the countdown, for the current try number.
        const std::string which = " (" + std::to_string(n) + " of 5): First clip  Next up: 1";
        session().on_resolve_error(refused);
        frame();
        EXPECT_EQ(text("Queue is empty"),
                  "Failed to play, trying again in " + std::to_string(waits[n - 1]) + " s" + which);
        EXPECT_EQ(at_rest_words(session()), "playback failed (Refused), trying again in " +
                                                std::to_string(waits[n - 1]) + " s (" + std::to_string(n) + " of 5)");
        // A second less: the count goes down, rounded up.
        app().clock.advance(1.5);
        frame();
        // After 1.5 s of a 4 s wait, 2.5 s remain; rounded up, the label reads 3 s.
        EXPECT_EQ(text("Queue is empty"),
                  "Failed to play, trying again in " + std::to_string(waits[n - 1] - 1) + " s" + which);
        // Advances the rest of the wait, so 1.5 s plus the remainder equals the full wait. The
        // session is then refreshing and the label drops the countdown.
        app().clock.advance(static_cast<double>(waits[n - 1]) - 1.5);
        frame();
        ASSERT_EQ(session().state(), PlaybackState::refreshing);
        EXPECT_EQ(text("Queue is empty"), "Failed to play, trying again" + which);
    }
    // A sixth failure, after five tries: the label says the queue waits at the failed item and no
    // retry is mentioned.
    session().on_resolve_error(refused);
    frame();
    EXPECT_EQ(text("Queue is empty"),
              "Failed to play: First clip  Next up: 1. The queue waits here: Next plays the next item");
    EXPECT_EQ(at_rest_words(session()), "playback failed (Refused)");
    EXPECT_EQ(queue().current()->title, "First clip") << "the queue waits at the failed item";
}

TEST_F(PanelListsTest, StatusTextsFollowTheSession) {
    // The host table given to the panel lacks get_panel_size.
    setup.adjust = [](KelvaneHostTable& t) { t.get_panel_size = nullptr; };
    start();
    frame();
    EXPECT_EQ(text("No media playing"), "No media playing");
    // Status is the state word, or the source once an item plays, followed by shuffle, repeat and
    // the quality "auto", joined by two spaces.
    EXPECT_EQ(text("Idle"), "Idle  auto");
    queue().set_shuffle(true);
    // Repeat mode 2 reads as "Repeat One" in the status.
    queue().set_repeat_mode(2);
    panel().playback().play_queue_item(item("https://video.example/watch?v=s", ProviderKind::youtube, "Song"));
    frame();
    EXPECT_EQ(text("No media playing"), "Resolving media...");
    EXPECT_EQ(text("Idle"), "YouTube  Shuffle On  Repeat One  auto");
    EXPECT_EQ(text("Rivulo"), "Song");
    // The resolved media lasts 4 s, so the slider is shown and the time reads "0:00 / 0:04".
    resolve_current("pattern.mp4");
    frame();
    EXPECT_EQ(text("No media playing"), "Playing");
    EXPECT_TRUE(shown(find_by_kind(host(), WidgetKind::slider).front()));  // 4 s: seekable
    EXPECT_EQ(text("0:00 / 0:00"), "0:00 / 0:04");
    session().open_url("https://video.example/watch?v=broken");
    ResolveError e;
    e.kind = ErrorKind::unsupported_url;
    e.message = "Unsupported address";
    // An unsupported-URL error puts its message in the media state text.
    session().on_resolve_error(e);
    frame();
    EXPECT_EQ(text("No media playing"), "Unsupported address");
}

TEST_F(PanelListsTest, WithoutASearchModelTheDropdownListsOnlyTheMusicService) {
    // With no search model and the music service on, the dropdown holds only Spotify, already
    // selected, and the results list stays empty.
    setup.search = false;
    setup.spotify = true;
    start();
    frame();
    const Widget& dropdown = w(find_by_kind(host(), WidgetKind::dropdown).front());
    EXPECT_EQ(dropdown.items, (std::vector<std::string>{"Spotify"}));
    EXPECT_EQ(dropdown.selected_index, 0);
    EXPECT_EQ(w(list(2)).list_rows.size(), 0u);
}

TEST_F(PanelListsTest, ACompactPanelHidesTheSidebar) {
    start();
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    // Widths below 620 are compact and hide the sidebar. 620 is not compact, and neither is width
    // 0.
    for (const auto& [width, compact] : std::vector<std::pair<int, bool>>{{619, true}, {620, false}, {0, false}}) {
        p->width = width;
        frame();
        EXPECT_EQ(panel().is_compact(), compact) << width;
        EXPECT_EQ(shown(list(0)), !compact) << width;
        if (compact) {
            EXPECT_EQ(w(named("Choose a provider")).text, "Sidebar hidden");
        }
    }
}

TEST_F(PanelListsTest, RowImagesOfRowsNoLongerShownAreDestroyed) {
    // Each library row gets its own artwork URL, served as a 4x4 PNG, which gives five distinct
    // images.
    for (size_t i = 0; i < setup.library.size(); ++i) {
        setup.library[i].artwork_url = images.http.origin() + "/row" + std::to_string(i) + ".png";
        images.serve("/row" + std::to_string(i) + ".png",
                     rivulo_testkit::encode_png(rivulo_testkit::make_test_picture(4, 4)));
    }
    // The first playlist entry uses row 0's URL, so one image URL is used by both levels.
    setup.containers["mix"].items[0].artwork_url = images.http.origin() + "/row0.png";  // shared with the top level
    start();
    // Each of the five row images is alive and every library row holds a nonzero image handle.
    ASSERT_TRUE(frames_until([&] { return host().service<Desktop>().live_images() == 5; }));
    for (const StoredRow& r : w(list(0)).list_rows) EXPECT_NE(r.image, 0u);
    // Another provider's library replaces the rows: their images go at the rebuild.
    panel().sidebar().select_browse_provider(ProviderKind::soundcloud, false);
    frame();
    EXPECT_EQ(host().service<Desktop>().live_images(), 0u);
    EXPECT_EQ(panel().row_image_count(), 0u);
}

}  // namespace
}  // namespace rivulo_panel_test
