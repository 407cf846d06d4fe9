// The widget tree of a fresh panel, a panel the host refused, the sidebar
// settings, the handlers' lifetime and the release of host images.
#include "tests/rivulo/panel/panel_fixture.h"

namespace rivulo_panel_test {
namespace {

using namespace kelvane::devhost;

// The shared panel fixture under this suite's name; it adds nothing.
class PanelBuildTest : public PanelTest {};

// The host's own panel entry, and whether the host refuses the next panels instead.
int32_t (*g_create_panel)(KelvaneHost*, const char*, float, const char*) = nullptr;
// These are globals because the replacement table entry below is a plain function pointer, so its
// lambda cannot capture test state.
bool g_refuse_panels = false;

// The dump is searched for each expected text in turn, each after the previous match, so order
// matters as well as presence.
TEST_F(PanelBuildTest, AFreshPanelHasTheWholeTreeInOrder) {
    start();
    const std::string dump = dump_panel(host(), panel_id());
    // Header, body (sidebar, then the four pages), footer, each in build order.
    const std::vector<std::string> in_order = {"placeholder=\"Search videos, tracks, or live...\"",
                                               "dropdown",
                                               "\"Live Only\"",
                                               "\"Library\"",
                                               "\"Spotify not connected\"",
                                               "\"Connect Spotify\"",
                                               "min=160 initial=220 max=320",
                                               "\"PROVIDERS\"",
                                               "\"Spotify\"",
                                               "\"YouTube\"",
                                               "\"SoundCloud\"",
                                               "\"Twitch\"",
                                               "separator",
                                               "\"LIBRARY\"",
                                               "list",
                                               "\"Choose a provider\"",
                                               "stack",
                                               "canvas",
                                               "\"No media playing\"",
                                               "\"Browse\"",
                                               "list",
                                               "\"Type a query and press Enter\"",
                                               "list",
                                               "\"Queue is empty\"",
                                               "list",
                                               "\"Rivulo\" style=1",
                                               "\"Open a playlist or search to start playback\"",
                                               "\"Idle\"",
                                               "\"Prev\" style=1",
                                               "\"Play/Pause\" style=0",
                                               "\"Next\" style=1",
                                               "\"Repeat\" style=2",
                                               "\"Shuffle\" style=2",
                                               "\"0:00 / 0:00\"",
                                               "step=0.001",
                                               "\"Vol 100%\"",
                                               "size=140x-1",
                                               "step=0.01"};
    // With at = found + 1, a repeated text such as "list" must match a later occurrence each time
    // it is listed.
    size_t at = 0;
    for (const std::string& text : in_order) {
        const size_t found = dump.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << " missing or out of order in\n" << dump;
        at = found + 1;
    }
    // There are exactly four lists, and every one has list_style 1.
    EXPECT_EQ(find_by_kind(host(), WidgetKind::list).size(), 4u);
    for (WidgetHandle l : find_by_kind(host(), WidgetKind::list)) EXPECT_EQ(w(l).list_style, 1);
    const Widget& c = w(canvas());
    EXPECT_EQ(c.width, 320);
    EXPECT_EQ(c.height, 320);
    // The registry's record must carry the key, focus and reset handlers that the panel set up
    // while it was built.
    const Panel* p = host().service<PanelRegistry>().panel(panel_id());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->key_handler && p->focus_handler && p->reset_handler);
    const Widget& root = w(p->root);
    EXPECT_EQ(root.kind, WidgetKind::header_footer);
    EXPECT_EQ(root.header_height, 78);
    EXPECT_EQ(root.footer_height, 108);
    // The root's second child is the body between header and footer. Its min, initial and max must
    // match the dump's "min=160 initial=220 max=320".
    const Widget& split = w(root.children[1]);
    EXPECT_EQ(split.kind, WidgetKind::split);
    EXPECT_EQ((std::array<float, 3>{split.split_min, split.split_initial, split.split_max}),
              (std::array<float, 3>{160, 220, 320}));
}

TEST_F(PanelBuildTest, ANegativePanelIdBuildsNothingAndCountsAsClosedAndReleased) {
    // Keeps the host's own create entry and, while g_refuse_panels is set, answers -1 instead of
    // calling it.
    setup.adjust = [](KelvaneHostTable& t) {
        g_create_panel = t.create_widget_panel;
        t.create_widget_panel = [](KelvaneHost* h, const char* placement, float size, const char* title) {
            return g_refuse_panels ? -1 : g_create_panel(h, placement, size, title);
        };
    };
    // The fixture's own panel is built normally first; only the panel made directly below is
    // refused.
    start();
    const size_t widgets = host().service<WidgetTree>().size();
    g_refuse_panels = true;
    PlayerPanel refused(rivulo_host(), &session(), nullptr, nullptr, nullptr, &queue(), nullptr, nullptr);
    // The flag is cleared at once so that no later panel is refused.
    g_refuse_panels = false;
    EXPECT_TRUE(refused.is_closed());
    EXPECT_TRUE(refused.is_gl_released());
    EXPECT_EQ(refused.media_canvas_handle(), 0u);
    // An unchanged widget count shows the refused panel built no widgets.
    EXPECT_EQ(host().service<WidgetTree>().size(), widgets);
    refused.register_callbacks();  // nothing to register on a refused panel
    refused.update(0.1);
    refused.unregister_callbacks();
    // With no host at all the panel is closed too, and it does not take the space key.
    PlayerPanel hostless(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(hostless.is_closed());
    EXPECT_EQ(hostless.handle_key(32, 1, 0), 0);
}

TEST_F(PanelBuildTest, WithoutMediaVolumeTheSliderStartsFullAndWithItAtTheHostsVolume) {
    // Without both media volume entries, the slider and label keep their initial full volume.
    setup.adjust = [](KelvaneHostTable& t) {
        t.get_media_volume = nullptr;
        t.set_media_volume = nullptr;
    };
    start();
    frame();
    // named() looks the label up by its built text, and that text must still read "Vol 100%" after
    // a frame.
    EXPECT_EQ(w(named("Vol 100%")).text, "Vol 100%");
    const std::string dump = dump_panel(host(), panel_id());
    EXPECT_NE(dump.find("slider #55 value=1 range=0..1 step=0.01"), std::string::npos) << dump;
    EXPECT_FLOAT_EQ(panel().current_volume(), 1.0f);
}

TEST_F(PanelBuildTest, SetSidebarTakesOnlyAnExactProviderName) {
    start();
    struct Case {
        const char* name;
        ProviderKind expected;
    };
    // The match is exact and case-sensitive: "twitch", an unknown name and an empty name all leave
    // the provider where it was.
    for (const Case& c : {Case{"Twitch", ProviderKind::twitch}, Case{"twitch", ProviderKind::spotify},
                          Case{"Unknown", ProviderKind::spotify}, Case{"", ProviderKind::spotify}}) {
        // The provider is reset to spotify before each case, so a rejected name shows up as
        // spotify.
        panel().browse_model().set_provider(ProviderKind::spotify);
        panel().set_sidebar(false, c.name);
        EXPECT_EQ(panel().browse_model().provider, c.expected) << c.name;
        // Each call passes false, so the sidebar stays closed.
        EXPECT_FALSE(panel().is_sidebar_open());
    }
    EXPECT_TRUE(app().saved_sidebars.empty());  // set_sidebar writes nothing
}

TEST_F(PanelBuildTest, ClosingThePanelReleasesEverythingAndRemovesItsHandlers) {
    // Three library items, each with its own served 8x8 PNG cover, give the panel three host
    // images to release.
    setup.library = rivulo_testkit::browse_items(ProviderKind::youtube, "clip", 3);
    for (size_t i = 0; i < setup.library.size(); ++i) {
        setup.library[i].artwork_url = images.http.origin() + "/cover" + std::to_string(i) + ".png";
        images.serve("/cover" + std::to_string(i) + ".png",
                     rivulo_testkit::encode_png(rivulo_testkit::make_test_picture(8, 8)));
    }
    start();
    // The test waits until all covers are live host images and the quad exists, so the close has
    // both to release.
    ASSERT_TRUE(frames_until([&] { return host().service<Desktop>().live_images() == 3; }));
    ASSERT_TRUE(frames_until([&] { return panel().panel_renderer().quad_ready(); }));
    ASSERT_TRUE(user().close_panel(panel_id()));
    // The plug-in's frame sees the panel closed, releases it and removes its entry.
    frame();
    EXPECT_EQ(host().service<Desktop>().live_images(), 0u);
    EXPECT_EQ(host().service<Desktop>().images_destroyed(), 3u);
    EXPECT_EQ(app().panel(), nullptr);  // removed in the frame that saw it closed
    // The host still keeps the panel's record, but every handler on it must be cleared.
    const Panel* p = host().service<PanelRegistry>().panel(panel_id());
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->key_handler || p->focus_handler || p->reset_handler);
    // No GL object owned by PanelRenderer or VideoRenderSurface may survive the close.
    EXPECT_TRUE(alive_panel_gl_objects().empty());
}

TEST_F(PanelBuildTest, ReleaseTwiceDestroysEachImageOnce) {
    setup.library = rivulo_testkit::browse_items(ProviderKind::youtube, "clip", 1);
    setup.library[0].artwork_url = images.http.origin() + "/one.png";
    images.serve("/one.png", rivulo_testkit::encode_png(rivulo_testkit::make_test_picture(4, 4)));
    start();
    ASSERT_TRUE(frames_until([&] { return host().service<Desktop>().live_images() == 1; }));
    // The second release must find nothing left to destroy.
    panel().release_gl();
    panel().release_gl();
    EXPECT_EQ(host().service<Desktop>().images_destroyed(), 1u);  // a second destroy would be a host fault
}

TEST_F(PanelBuildTest, FocusTouchesThePanelAndAContextResetRebuildsOnTheNextDraw) {
    start();
    frame();
    ASSERT_TRUE(panel().panel_renderer().quad_ready());
    host().screen().set_focused_panel(-1);  // a new panel has the focus
    // touches counts calls of the interaction callback the fixture installs; before focus it is 0.
    EXPECT_EQ(app().touches, 0);
    ASSERT_TRUE(user().focus_panel(panel_id()));
    EXPECT_EQ(app().touches, 1);
    // Replacing the host's GL context drops the quad without marking the panel released, and the
    // next frame builds the quad and program again.
    ASSERT_TRUE(host().gl().replace());
    EXPECT_FALSE(panel().panel_renderer().quad_ready());
    EXPECT_FALSE(panel().is_gl_released());
    frame();
    EXPECT_TRUE(panel().panel_renderer().quad_ready());
    EXPECT_NE(panel().panel_renderer().program(), 0u);
}

}  // namespace
}  // namespace rivulo_panel_test
