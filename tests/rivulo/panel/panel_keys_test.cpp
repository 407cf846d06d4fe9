// Keys through the host's key handler with the focus facts the host reports,
// the transport and volume actions they share with buttons and sliders, the
// clipboard address and the connect button.
#include "devhost/base/key_chord.h"
#include "dusklet/dusklet_control.h"
#include "tests/rivulo/panel/panel_fixture.h"

namespace rivulo_panel_test {
namespace {

using namespace kelvane::devhost;

constexpr int32_t kKeySlash = 47, kKeyA = 65, kKeyB = 66, kKeyD = 68, kKeyK = 75, kKeyL = 76, kKeyM = 77, kKeyN = 78,
                  kKeyQ = 81, kKeyV = 86;

// The host's master volume, as a host that has one keeps it.
struct Master {
    static inline float value = 0.8f;
    static inline int sets = 0;
};

void with_master_volume(KelvaneHostTable& t) {
    t.get_media_volume = [](KelvaneHost*) { return Master::value; };
    t.set_media_volume = [](KelvaneHost*, float v) {
        Master::value = v;
        ++Master::sets;
    };
}

SearchResult result(const std::string& id, bool playable = true) {
    SearchResult r;
    r.kind = ProviderKind::youtube;
    r.id = id;
    r.uri = "https://video.example/watch?v=" + id;
    r.title = "Title " + id;
    r.badge = "1:00";
    r.playable = playable;
    return r;
}

class PanelKeysTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        Master::value = 0.8f;
        Master::sets = 0;
        setup.search_results = {result("a"), result("b", false)};
        setup.library = rivulo_testkit::browse_items(ProviderKind::youtube, "clip", 3);
    }
    void focus(WidgetHandle widget) { ASSERT_TRUE(user().focus(widget)) << widget; }
    WidgetHandle button(const char* text) { return named(text); }
};

// Stages 1, 4 and 5 from the main view, with lock keys and modifiers.
TEST_F(PanelKeysTest, TransportAndSearchKeysFromTheMainView) {
    start();
    frame();
    struct Case {
        const char* what;
        int32_t key;
        int32_t mods;
        bool input_focused;
        int32_t handled;
    };
    const Case cases[] = {
        {"Space with Caps Lock", kKeySpace, kModCapsLock, false, 1},
        {"N with Num Lock", kKeyN, kModNumLock, false, 1},
        {"Shift+Space goes to stage 5", kKeySpace, kModShift, false, 0},
        {"Q cycles the quality", kKeyQ, 0, false, 1},
        {"Space in the input is the input's", kKeySpace, 0, true, 0},
        {"Up in the input stays with the input", kKeyUp, 0, true, 0},
        {"Left without a music-streaming player", kKeyLeft, 0, false, 0},
        {"Slash in the input is a character", kKeySlash, 0, true, 0},
        {"A in the main view without a playlist", kKeyA, 0, false, 0},
    };
    for (const Case& c : cases) {
        if (c.input_focused) focus(search_input());
        else focus(button("Prev")), host().service<PanelRegistry>().panel(panel_id());
        if (!c.input_focused) {
            Panel* p = host().service<PanelRegistry>().panel(panel_id());
            p->focused_widget = 0;
        }
        EXPECT_EQ(press(c.key, c.mods), c.handled) << c.what;
        EXPECT_EQ(panel().current_view(), PanelView::main) << c.what;
    }
    EXPECT_EQ(session().quality_policy(), QualityPolicy::p1080);  // Q once: auto -> 1080p

    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeySlash), 1);
    EXPECT_EQ(panel().current_view(), PanelView::search);
    frame();
    EXPECT_TRUE(w(search_input()).text.empty());
    EXPECT_EQ(p->focused_widget, search_input());  // the input takes the focus at the refresh
    EXPECT_EQ(press(kKeyEscape), 1);
    EXPECT_EQ(panel().current_view(), PanelView::main);
    EXPECT_EQ(press(kKeyK, kModControl | kModCapsLock), 1);
    EXPECT_EQ(panel().current_view(), PanelView::search);
}

TEST_F(PanelKeysTest, EnterSubmitsOnceThenPlaysTheSelectedResultAndEscapeReturns) {
    start();
    frame();
    EXPECT_EQ(press(kKeyTab, kModShift), 0);  // not in search yet: stage 3 leaves Shift+Tab
    ASSERT_TRUE(user().type_text(search_input(), "cats"));
    EXPECT_EQ(panel().current_view(), PanelView::search);
    focus(search_input());
    EXPECT_EQ(press(kKeyEnter), 1);
    ASSERT_TRUE(frames_until([&] { return text("Type a query and press Enter") == "2 results"; }));
    const std::vector<StoredRow>& rows = w(list(2)).list_rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].flags, 1);
    EXPECT_EQ(rows[1].flags, 0);  // not playable
    EXPECT_EQ(rows[0].badge, "1:00");

    // A on the unplayable row is taken and queues nothing; on the first it queues it.
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;
    ASSERT_TRUE(user().select(list(2), 1));
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyA), 1);
    EXPECT_TRUE(queue().upcoming().empty());
    ASSERT_TRUE(user().select(list(2), 0));
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyA), 1);
    ASSERT_EQ(queue().upcoming().size(), 1u);

    // The same query again: Enter plays the selection and leaves search.
    focus(search_input());
    EXPECT_EQ(press(kKeyEnter), 1);
    ASSERT_TRUE(queue().current());
    EXPECT_EQ(queue().current()->uri, "https://video.example/watch?v=a");
    EXPECT_EQ(app().resolves.starts.back().request.url, "https://video.example/watch?v=a");
    EXPECT_EQ(panel().current_view(), PanelView::main);
}

TEST_F(PanelKeysTest, SearchViewTabLAndCtrlL) {
    setup.spotify = true;
    start();
    frame();
    panel().open_search();
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyTab, kModShift), 0);
    EXPECT_EQ(press(kKeyL), 1);
    EXPECT_TRUE(app().search_model()->live_only);
    EXPECT_EQ(press(kKeyL, kModControl), 0);  // library only is for the music-streaming provider
    focus(search_input());
    EXPECT_EQ(press(kKeyL), 0);
    p->focused_widget = 0;
    app().search_model()->set_provider(ProviderKind::spotify);
    EXPECT_EQ(press(kKeyL, kModControl), 1);
    EXPECT_TRUE(app().search_model()->library_only);
    const ProviderKind before = app().search_model()->provider;
    EXPECT_EQ(press(kKeyTab), 1);
    EXPECT_NE(app().search_model()->provider, before);
}

TEST_F(PanelKeysTest, TabEscapeAndBAroundTheSidebar) {
    start();
    ASSERT_TRUE(frames_until([&] { return w(list(0)).list_rows.size() == 3; }));
    Panel* p = host().service<PanelRegistry>().panel(panel_id());

    // Sidebar shown, nothing focused: Tab goes to the library list.
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyTab), 1);
    EXPECT_EQ(p->focused_widget, list(0));
    // In the library list Tab moves to the next provider with a library.
    EXPECT_EQ(press(kKeyTab), 1);
    EXPECT_EQ(panel().browse_model().provider, ProviderKind::soundcloud);
    ASSERT_FALSE(app().saved_sidebars.empty());
    EXPECT_EQ(app().saved_sidebars.back(), (std::pair<bool, std::string>{true, "SoundCloud"}));
    // The Play/Pause button focused: Tab is the host's.
    focus(button("Play/Pause"));
    EXPECT_EQ(press(kKeyTab), 0);
    // Escape in the library list hides the sidebar and saves it.
    focus(list(0));
    EXPECT_EQ(press(kKeyEscape), 1);
    EXPECT_FALSE(panel().is_sidebar_open());
    EXPECT_EQ(app().saved_sidebars.back(), (std::pair<bool, std::string>{false, "SoundCloud"}));
    frame();
    EXPECT_FALSE(shown(list(0)));
    // Sidebar hidden: Tab alternates between the main and the queue view.
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyTab), 1);
    EXPECT_EQ(panel().current_view(), PanelView::queue);
    EXPECT_EQ(press(kKeyTab), 1);
    EXPECT_EQ(panel().current_view(), PanelView::main);
    // B opens it again; in the input B is a character.
    focus(search_input());
    EXPECT_EQ(press(kKeyB), 0);
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyB), 1);
    EXPECT_TRUE(panel().is_sidebar_open());
    EXPECT_EQ(app().saved_sidebars.back(), (std::pair<bool, std::string>{true, "SoundCloud"}));
}

TEST_F(PanelKeysTest, DRemovesTheSelectedQueueRowAndKeepsTheSelectionInside) {
    start();
    for (const char* uri : {"u1", "u2", "u3"}) queue().append(item(uri));
    panel().mark_dirty();
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyB), 1);  // hide the sidebar: Tab then reaches the queue view
    EXPECT_EQ(press(kKeyTab), 1);
    frame();
    ASSERT_TRUE(user().select(list(3), 2));
    focus(list(3));
    EXPECT_EQ(press(kKeyD), 1);
    EXPECT_EQ(queue().upcoming().size(), 2u);
    EXPECT_EQ(panel().current_queue_selection(), 1);  // the new last row
    EXPECT_EQ(press(kKeyD), 1);
    EXPECT_EQ(press(kKeyD), 1);
    EXPECT_TRUE(queue().upcoming().empty());
    EXPECT_EQ(panel().current_queue_selection(), 0);
    EXPECT_EQ(press(kKeyD, kModShift), 0);
}

TEST_F(PanelKeysTest, VolumeGoesToTheMasterOnceAndMuteKeepsWhatToComeBackTo) {
    setup.adjust = with_master_volume;
    start();
    frame();
    EXPECT_FLOAT_EQ(panel().current_volume(), 0.8f);
    EXPECT_EQ(text("Vol 100%"), "Vol 80%");
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;

    panel().playback().set_volume(0.98f);
    const int sets = Master::sets;
    EXPECT_EQ(press(kKeyUp), 1);
    EXPECT_EQ(panel().current_volume(), 1.0f);
    EXPECT_EQ(Master::sets, sets + 1);  // once per change
    panel().playback().set_volume(0.02f);
    EXPECT_EQ(press(kKeyDown), 1);
    EXPECT_EQ(panel().current_volume(), 0.0f);

    panel().playback().set_volume(0.6f);
    EXPECT_EQ(press(kKeyM), 1);
    EXPECT_TRUE(panel().is_muted());
    EXPECT_EQ(Master::value, 0.0f);
    frame();
    EXPECT_EQ(text("Vol 100%"), "Muted");
    // What is saved is what a restart comes back to: not silence.
    ASSERT_FALSE(app().saved_volumes.empty());
    EXPECT_FLOAT_EQ(app().saved_volumes.back(), 0.6f);
    const std::optional<std::string> section = host().service<ConfigStore>().section("rivulo");
    ASSERT_TRUE(section);
    EXPECT_NE(section->find("\"master_volume\":0.6"), std::string::npos) << *section;
    EXPECT_EQ(press(kKeyM), 1);
    EXPECT_FALSE(panel().is_muted());
    EXPECT_FLOAT_EQ(panel().current_volume(), 0.6f);
    EXPECT_FLOAT_EQ(Master::value, 0.6f);
    EXPECT_FLOAT_EQ(app().saved_volumes.back(), 0.6f);

    // A slider drag while muted ends the mute.
    EXPECT_EQ(press(kKeyM), 1);
    ASSERT_TRUE(user().slide(find_by_kind(host(), WidgetKind::slider).back(), 0.3f));
    EXPECT_FALSE(panel().is_muted());
    EXPECT_FLOAT_EQ(Master::value, 0.3f);

    // The master carries the volume: the session's own stays at 1, not squared.
    EXPECT_FLOAT_EQ(session().volume(), 1.0f);
}

TEST_F(PanelKeysTest, WithoutAMasterTheSessionAndBackendCarryTheVolume) {
    setup.spotify = true;
    setup.adjust = [](KelvaneHostTable& t) {
        t.get_media_volume = nullptr;
        t.set_media_volume = nullptr;
    };
    start();
    panel().playback().set_volume(0.4f);
    EXPECT_FLOAT_EQ(session().volume(), 0.4f);
}

TEST_F(PanelKeysTest, LeftAndRightSeekTheMusicStreamingTrack) {
    setup.spotify = true;
    start();
    panel().playback().play_queue_item(item("spotify:track:t059", ProviderKind::spotify));  // 60 s
    ASSERT_EQ(dusklet_control_sync(), 0);
    spotify_play_for(4000);
    ASSERT_EQ(panel().current_player(), 2);
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;
    EXPECT_EQ(press(kKeyLeft), 1);
    spotify_play_for(50);  // a seek applies with the next audio block
    EXPECT_LT(app().spotify->position_ms(), 200);
    panel().playback().play_queue_item(item("spotify:track:t059", ProviderKind::spotify));
    spotify_play_for(100);
    app().spotify->seek(58000);
    ASSERT_EQ(dusklet_control_sync(), 0);
    spotify_play_for(100);
    EXPECT_EQ(press(kKeyRight), 1);  // at 58.1 s: 63.1 s is past the end
    spotify_play_for(50);
    const SpotifyPlaybackSnapshot s = app().spotify->playback_snapshot();
    EXPECT_TRUE(s.ended || s.position_ms >= 59900) << s.position_ms;
    focus(list(0));
    EXPECT_EQ(press(kKeyRight), 0);  // a list keeps its arrows
}

TEST_F(PanelKeysTest, VOpensATrimmedWebAddressAndRejectsTheRest) {
    start();
    Panel* p = host().service<PanelRegistry>().panel(panel_id());
    p->focused_widget = 0;
    host().service<Desktop>().set_clipboard("  https://video.example/watch?v=x \n");
    EXPECT_EQ(press(kKeyV), 1);
    ASSERT_FALSE(app().resolves.starts.empty());
    EXPECT_EQ(app().resolves.starts.back().request.url, "https://video.example/watch?v=x");
    for (const char* rejected : {"HTTPS://video.example/", "ftp://video.example/", "video.example"}) {
        const size_t starts = app().resolves.starts.size();
        host().service<Desktop>().set_clipboard(rejected);
        EXPECT_EQ(press(kKeyV), 1);
        EXPECT_EQ(app().resolves.starts.size(), starts) << rejected;
        EXPECT_EQ(rivulo_log().back(), "WARN Clipboard text is not a URL, ignoring");
    }
}

TEST_F(PanelKeysTest, TheConnectButtonRefusesASecondLoginWhileOneIsPending) {
    setup.spotify = true;
    start();
    dusklet_control_set_oauth_any_port(1);
    app().search_model()->set_provider(ProviderKind::spotify);
    dusklet_control_set_connection_state(0);
    frame();
    const WidgetHandle connect = named("Connect Spotify");
    ASSERT_TRUE(shown(connect));
    ASSERT_TRUE(user().click(connect));
    ASSERT_EQ(host().service<Desktop>().opened_urls().size(), 1u);
    ASSERT_TRUE(user().click(connect));
    EXPECT_EQ(host().service<Desktop>().opened_urls().size(), 1u);
    EXPECT_EQ(dusklet_control_call_count("sp_auth_start_oauth"), 1);
    EXPECT_EQ(rivulo_log().back(), "WARN Spotify OAuth flow already in progress \u2014 check your browser");
    dusklet_control_set_connection_state(1);
}

}  // namespace
}  // namespace rivulo_panel_test
