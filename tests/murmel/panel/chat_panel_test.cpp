// The panel's widget tree, opening and closing it, the refresh and the image
// cards drawn by the image renderer.
#include <gmock/gmock.h>

#include <glad/gl.h>

#include <cstdio>

#include "devhost/services/widget_tree.h"
#include "devhost/user/finders.h"
#include "devhost/user/tree_dump.h"
#include "plugin_support/gl_loader.h"
#include "tests/murmel/image_card_fixture.h"

namespace murmel_test {
namespace {

using kelvane::devhost::Canvases;
using kelvane::devhost::ConfigStore;
using kelvane::devhost::PanelRegistry;
using kelvane::devhost::WidgetKind;
using kelvane::devhost::WidgetTree;

// Counts the widget operations the plug-in makes.
int g_widget_calls = 0;

// Wraps one host-table function pointer so that calls through it are counted. Each N has its own
// static slot holding the real entry, and call<N> increments g_widget_calls and then forwards to
// that entry.
template <typename T>
struct Counted;
template <typename R, typename... A>
struct Counted<R (*)(A...)> {
    // The slot is per type and per N. Two entries with the same signature and the same N would
    // share one slot, and the later one would overwrite the earlier, so each entry needs its own
    // N.
    template <int N>
    static R (*&original())(A...) {
        static R (*entry)(A...) = nullptr;
        return entry;
    }
    template <int N>
    static R call(A... args) {
        ++g_widget_calls;
        return original<N>()(args...);
    }
};

// The original pointer is saved before the table entry is replaced. Done the other way round, the
// slot would hold the wrapper itself, which would then call itself.
#define KELVANE_COUNT_ENTRY(table, entry, n)      \
    do {                                          \
        using W = Counted<decltype(table.entry)>; \
        W::template original<n>() = table.entry;  \
        table.entry = &W::template call<n>;       \
    } while (0)

// Twelve widget entries are wrapped, numbered 1 to 12 so that no two share a slot.
void count_widget_calls(KelvaneHostTable& t) {
    KELVANE_COUNT_ENTRY(t, set_text, 1);
    KELVANE_COUNT_ENTRY(t, set_list_rows, 2);
    KELVANE_COUNT_ENTRY(t, set_list_selection, 3);
    KELVANE_COUNT_ENTRY(t, clear_children, 4);
    KELVANE_COUNT_ENTRY(t, begin_panel_update, 5);
    KELVANE_COUNT_ENTRY(t, end_panel_update, 6);
    KELVANE_COUNT_ENTRY(t, create_label, 7);
    KELVANE_COUNT_ENTRY(t, create_text_block, 8);
    KELVANE_COUNT_ENTRY(t, add_child, 9);
    KELVANE_COUNT_ENTRY(t, focus_widget, 10);
    KELVANE_COUNT_ENTRY(t, scroll_to_end, 11);
    KELVANE_COUNT_ENTRY(t, create_canvas, 12);
}

// Adds tree dumps, label lookup and the GL-reset scenario to the image-card set-up.
class ChatPanel : public ImageCardTest {
protected:
    const kelvane::devhost::Widget& widget(WidgetHandle h) { return *host().service<WidgetTree>().find(h); }
    std::string dump() { return kelvane::devhost::dump_panel(host(), app().panel_id()); }
    WidgetHandle label(const std::string& text) {
        return kelvane::devhost::find_by_text(host(), text, WidgetKind::label);
    }
    // Draws an image card, has the host replace its GL context between two
    // frames, and draws it again: the same picture, no fault, the texture made
    // again from the file.
    void draw_across_a_context_reset() {
        const WidgetHandle canvas = open_one_image_card();
        ASSERT_NE(canvas, 0u);
        std::string error;
        const std::optional<kelvane::devhost::CanvasImage> before = host().service<Canvases>().draw(canvas, &error);
        ASSERT_TRUE(before.has_value()) << error;
        // (100, 80) lies in the bottom-right quadrant, where x is at least 60 and y at least 50,
        // so the pixel is white.
        EXPECT_EQ(before->pixel(100, 80), (std::array<uint8_t, 4>{255, 255, 255, 255}));
        // The frame after the replacement gives the plug-in its turn before the second draw.
        ASSERT_TRUE(host().gl().replace(&error)) << error;
        frame();
        const std::optional<kelvane::devhost::CanvasImage> after = host().service<Canvases>().draw(canvas, &error);
        ASSERT_TRUE(after.has_value()) << error;
        EXPECT_EQ(after->width, before->width);
        EXPECT_EQ(after->height, before->height);
        EXPECT_TRUE(after->rgba == before->rgba);
        // A count of 2 shows the picture was decoded again from the file after the reset, rather
        // than an old texture being reused.
        EXPECT_EQ(app().image_renderer().decode_count(), 2u);
        // Any fault the host recorded during either draw fails the test.
        for (const auto& fault : host().faults().all()) ADD_FAILURE() << kelvane::devhost::describe(fault);
    }
};

// The expected dump fixes every widget's number, order, style and handler, so adding, removing or
// reordering a widget changes it. The identity text is read from the model and spliced in.
TEST_F(ChatPanel, BuildsTheExactWidgetTree) {
    begin();
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    const std::string id = app().model().identity_text();
    ASSERT_FALSE(id.empty());
    const std::string want =
        "panel 0 \"Murmel\" placement=right size=0.38 pane=1 plugin=murmel [open, focused] handlers: context_reset "
        "drop\n"
        "  header_footer #25 header=44 footer=118\n"
        "    header: row #1 spacing=8\n"
        "      label #2 \"Murmel\" style=1\n"
        "      spacer #3\n"
        "      label #4 \"Room: main \xE2\x80\xA2 TESTBOX \xE2\x80\xA2 " +
        id +
        "\" style=3\n"
        "      button #5 \"Edit\" style=2 on: click\n"
        "    body: split #16 min=180 initial=220 max=320\n"
        "      first: column #6 spacing=8\n"
        "        label #7 \"Conversations\" style=3\n"
        "        label #8 \"0 conversations \xE2\x80\xA2 " +
        id +
        "\" style=3\n"
        "        list #9 style=1 rows=0 selected=-1 on: select\n"
        "      second: column #10 spacing=8\n"
        "        label #11 \"No conversation selected\" style=1\n"
        "        label #12 \"No conversation selected\" style=3\n"
        "        scroll_view #13\n"
        "          column #14 spacing=10\n"
        "            center_box #26\n"
        "              text_block #27 \"Choose a conversation from the split rail to start chatting.\" style=2 mode=0\n"
        "        label #15 \"\" style=3\n"
        "    footer: row #17 spacing=8\n"
        "      column #18 spacing=4\n"
        "        text_area #19 \"\" placeholder=\"Type a message\" rows=5 on: text [focused]\n"
        "        label #20 \"Enter adds a newline. Use Send to deliver.\" style=3\n"
        "      column #21 spacing=4\n"
        "        button #22 \"Attach\" style=1 on: click\n"
        "        button #23 \"Paste\" style=2 on: click\n"
        "        button #24 \"Send\" style=0 on: click\n";
    EXPECT_EQ(dump(), want);

    // Once the demo peer is added, the list gets its row, the title label #11 shows the peer, and
    // the empty-conversation text appears as a new block, #29.
    app().add_demo_peer();
    frame();
    const std::string rows = dump();
    EXPECT_THAT(rows, testing::HasSubstr("> row 0: \"48879\" | \"demo-peer\" | meta \"Connected\" | flags 1\n"));
    EXPECT_THAT(rows, testing::HasSubstr("label #11 \"demo-peer\" style=1\n"));
    EXPECT_THAT(rows, testing::HasSubstr("text_block #29 \"No messages yet.\" style=2 mode=0\n"));
}

TEST_F(ChatPanel, OpensTogglesClosesByTheUserAndReopens) {
    begin();
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    const int32_t first = app().panel_id();
    ASSERT_GE(first, 0);
    // Opening an open panel only focuses and refreshes.
    ASSERT_TRUE(host().calls().create_panel(plugin()).has_value());
    EXPECT_EQ(app().panel_id(), first);

    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    EXPECT_EQ(app().panel_id(), -1);
    EXPECT_TRUE(host().service<PanelRegistry>().panel_destroyed(first));

    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    const int32_t second = app().panel_id();
    ASSERT_GE(second, 0);
    // After the user closes the panel, the next frame must clear the panel id. Toggling then makes
    // a fresh panel with a different id.
    ASSERT_TRUE(user().close_panel(second));
    frame();
    EXPECT_EQ(app().panel_id(), -1);
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    EXPECT_GE(app().panel_id(), 0);
    EXPECT_NE(app().panel_id(), second);
    EXPECT_NE(label("Conversations"), 0u);
}

// The counting table is installed through adjust_table. The card's preview path points at a file
// no test writes, so a failing preview must also stay quiet on idle frames.
TEST_F(ChatPanel, IdleFramesMakeNoWidgetCalls) {
    PluginOptions table_options;
    table_options.adjust_table = &count_widget_calls;
    begin(table_options);
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    app().add_demo_peer();
    show_image_card(data_dir() + "/none.png", 1);
    frame();
    frame();
    // The two frames above let the panel settle. Only calls made during the ten idle frames are
    // counted.
    g_widget_calls = 0;
    for (int i = 0; i < 10; ++i) frame(0.1);
    EXPECT_EQ(g_widget_calls, 0);
}

// The room and the user's own name, from the configuration or a pane's saved
// state, are cleaned as names from peers are: control and bidirectional
// characters go, C1 controls become U+FFFD. A NUL no longer cuts the header.
TEST_F(ChatPanel, TheHeaderShowsConfiguredNamesCleanedAsReceivedNamesAre) {
    struct Case {
        const char* name;
        const char* section;
        const char* state;  // loaded into the pane, or null
        std::string room_and_name;
    };
    const std::string dot = " \xE2\x80\xA2 ";
    // A missing username leaves TESTBOX in the header. An escape character is removed, but the
    // printable "[2J" after it stays.
    const Case cases[] = {
        {"nul in the room", R"({"room":"\u0000bad"})", nullptr, "Room: bad" + dot + "TESTBOX"},
        {"escape and bidi", R"({"room":"la\u202eb\u001b[2J","username":"al\u2066ice\u0085"})", nullptr,
         "Room: lab[2J" + dot + "alice\xEF\xBF\xBD"},
        {"saved state", "{}", R"({"room":"\u0007x\u202e"})", "Room: x" + dot + "TESTBOX"},
    };
    // Each case writes its configuration before begin and calls stop at the end, so the next case
    // starts a new app.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().service<ConfigStore>().write("murmel", c.section, 1);
        begin();
        ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
        if (c.state != nullptr) {
            ASSERT_TRUE(host().calls().load_state(plugin(), 1, c.state));
            frame();
        }
        const std::string id = app().model().identity_text();
        ASSERT_FALSE(id.empty());
        EXPECT_NE(label(c.room_and_name + dot + id), 0u) << dump();
        stop();
    }
}

// The status label is found once by its "Connected" text and then followed by its handle as the
// text changes.
TEST_F(ChatPanel, HeaderStatusFollowsTypingAndTheLink) {
    begin();
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    app().add_demo_peer();
    frame();
    const WidgetHandle status = label("Connected");
    ASSERT_NE(status, 0u);
    transport().queue_event(TypingStarted{kDemo, kDemo, "demo-peer"});
    frame();
    EXPECT_EQ(widget(status).text, "Typing...");
    EXPECT_NE(label("demo-peer is typing..."), 0u);

    // The demo peer leaves the peer list: its conversation goes offline.
    transport().queue_event(TypingStopped{kDemo, kDemo});
    // With peer reporting on, the demo peer is absent from the reported list.
    transport().report_peers = true;
    frame();
    EXPECT_EQ(widget(status).text, "Offline");
}

TEST_F(ChatPanel, ImageCardIsDrawnPixelExactAndLeavesTheHostGlStateAlone) {
    begin();
    const WidgetHandle canvas = open_one_image_card();
    ASSERT_NE(canvas, 0u);
    EXPECT_EQ(widget(canvas).width, 120.0f);
    EXPECT_EQ(widget(canvas).height, 100.0f);

    std::string error;
    const std::optional<kelvane::devhost::CanvasImage> image = host().service<Canvases>().draw(canvas, &error);
    ASSERT_TRUE(image.has_value()) << error;
    ASSERT_EQ(image->width, 120);
    ASSERT_EQ(image->height, 100);
    using Px = std::array<uint8_t, 4>;
    // Each quadrant is probed at two opposite corners. 59/60 and 49/50 are the halves of 120 x
    // 100, so a one-pixel shift or blending at an edge changes a probe.
    const std::pair<std::array<int, 2>, Px> probes[] = {
        {{0, 0}, Px{255, 0, 0, 255}},       {{59, 49}, Px{255, 0, 0, 255}},      {{60, 0}, Px{0, 255, 0, 255}},
        {{119, 49}, Px{0, 255, 0, 255}},    {{0, 50}, Px{0, 0, 255, 255}},       {{59, 99}, Px{0, 0, 255, 255}},
        {{60, 50}, Px{255, 255, 255, 255}}, {{119, 99}, Px{255, 255, 255, 255}},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(image->pixel(probe.first[0], probe.first[1]), probe.second)
            << probe.first[0] << "," << probe.first[1];

    // Drawn again from the cache; the host checks its GL state after every draw.
    ASSERT_TRUE(host().service<Canvases>().draw(canvas, &error).has_value()) << error;
    // The second draw used the cached texture, so the file was decoded only once.
    EXPECT_EQ(app().image_renderer().decode_count(), 1u);
    EXPECT_TRUE(host().faults().all().empty());
}

TEST_F(ChatPanel, ImageCardsDrawAgainAfterTheHostSaysItResetTheGlContext) {
    begin();
    draw_across_a_context_reset();
}

TEST_F(ChatPanel, ImageCardsDrawAgainAfterAContextResetTheHostDoesNotAnnounce) {
    PluginOptions table_options;
    // Without a reset handler the host gives the plug-in no notice of the reset, yet the scenario
    // still expects a second decode and an identical picture.
    table_options.adjust_table = [](KelvaneHostTable& t) { t.set_panel_context_reset_handler = nullptr; };
    begin(table_options);
    draw_across_a_context_reset();
}

// The first panel's canvas must still draw after a second panel with its own card has been made
// and the toggle command has run.
TEST_F(ChatPanel, ImageCardsOfAPanelTheHostStillShowsStayValid) {
    // A host without is_panel_open and destroy_panel: every open makes a new
    // panel and the old ones stay on screen with their cards.
    PluginOptions table_options;
    table_options.adjust_table = [](KelvaneHostTable& t) {
        t.is_panel_open = nullptr;
        t.destroy_panel = nullptr;
    };
    begin(table_options);
    ASSERT_TRUE(kelvane::load_gl());
    ASSERT_TRUE(host().calls().create_panel(plugin()).has_value());
    app().add_demo_peer();
    show_image_card(quadrant_png(), 7);
    frame();
    ASSERT_EQ(canvases().size(), 1u);
    const WidgetHandle old_canvas = canvases().front();
    ASSERT_TRUE(host().calls().create_panel(plugin()).has_value());
    show_image_card(quadrant_png(), 8);
    frame();
    ASSERT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    std::string error;
    const std::optional<kelvane::devhost::CanvasImage> image = host().service<Canvases>().draw(old_canvas, &error);
    ASSERT_TRUE(image.has_value()) << error;
    // The top-left pixel is still red, so the old canvas's picture is intact.
    EXPECT_EQ(image->pixel(0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace murmel_test

namespace murmel_test {
namespace {

// Uses the renderer alone, without a host.
TEST(ImageRendererCache, AFileThatDoesNotDecodeIsNotTriedAgainAndDrawsNothing) {
    kelvane::plugin::murmel::ImageRenderer renderer;
    renderer.draw_image(3, "/nonexistent/preview.jpg", 0, 0, 10, 10, 10, 10);
    // The second draw does not decode again: the file's failure is remembered, and nothing becomes
    // ready.
    renderer.draw_image(3, "/nonexistent/preview.jpg", 0, 0, 10, 10, 10, 10);
    EXPECT_EQ(renderer.decode_count(), 1u);
    EXPECT_FALSE(renderer.ready());
    // A canvas of no size touches nothing.
    renderer.draw_image(4, "/nonexistent/other.jpg", 0, 0, 10, 10, 0, 10);
    EXPECT_EQ(renderer.decode_count(), 1u);
    renderer.destroy();
    // After destroy the renderer holds no textures.
    EXPECT_EQ(renderer.cached_textures(), 0u);
}

}  // namespace
}  // namespace murmel_test
