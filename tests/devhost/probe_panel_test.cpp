// The devhost driving its test plug-in: the panel tree, user actions reaching
// the callbacks, canvas pixels, events, saved state, vault and closing.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "devhost/base/key_chord.h"
#include "devhost/host_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane::devhost::testing {
namespace {

using kelvane::test_support::make_temp_dir;
using kelvane::test_support::remove_tree;

using ::testing::HasSubstr;

// Fixture for the probe plug-in. Its helpers turn a missing or ambiguous widget into a recorded
// test failure but still return, so one bad lookup doesn't stop the rest of a test.
class ProbeTest : public DevhostTest {
protected:
    // Loads the library and asks it for its panel. The plug-in's create_panel returns 0 on
    // success, so every test using this starts with panel 0 open.
    Plugin& open_probe() {
        Plugin& p = load("devhost_probe.so");
        EXPECT_EQ(host().calls().create_panel(p), 0);
        return p;
    }
    WidgetHandle find(const char* text, WidgetKind kind) {
        WidgetHandle h = find_by_text(host(), text, kind);
        // find_by_text gives 0 on a miss; the text is streamed so the failure names the widget.
        EXPECT_NE(h, 0u) << text;
        return h;
    }
    WidgetHandle only(WidgetKind kind) {
        auto all = find_by_kind(host(), kind);
        EXPECT_EQ(all.size(), 1u) << kind_name(kind);
        // Returns the first match, or 0 when there is none, even if the count check above failed.
        return all.empty() ? 0 : all[0];
    }
    // Only lines logged under the source devhost_probe count.
    bool logged(const std::string& text) { return host().service<LogBook>().contains("devhost_probe", text); }
};

// Each channel may differ by 1 to allow for rounding of float colours. The background (0.1, 0.2,
// 0.3) is 25.5, 51, 76.5 in bytes, so 26, 51, 77 passes whichever way the host rounds 25.5 and
// 76.5.
bool near(const std::array<uint8_t, 4>& px, std::array<int, 4> want) {
    for (size_t i = 0; i < 4; ++i) {
        // px[i] is promoted to int, so the difference can be negative and abs sees it.
        if (std::abs(px[i] - want[i]) > 1) return false;
    }
    return true;
}

// Widget numbers follow creation order in open_panel: the header row is #1, and the header_footer
// layout, made last, is #15.
TEST_F(ProbeTest, PanelTreeDumpShowsEveryWidgetWithItsArguments) {
    open_probe();
    const std::string want =
        "panel 0 \"Probe\" placement=right size=0.4 pane=1 plugin=devhost_probe [open, focused] handlers: key focus "
        "context_reset drop\n"
        "  header_footer #15 header=32 footer=24\n"
        "    header: row #1 spacing=8\n"
        "      label #2 \"Probe\" style=1\n"
        "      spacer #3\n"
        "      label #4 \"pings: 0\" style=3\n"
        "    body: column #5 spacing=8\n"
        "      row #6 spacing=8\n"
        "        button #7 \"Ping\" style=0 on: click\n"
        "        checkbox #8 [x] \"Enabled\" on: toggle\n"
        "      slider #9 value=5 range=0..10 step=1 on: value\n"
        "      text_input #10 \"\" placeholder=\"Name\" on: text\n"
        "      dropdown #11 items=[\"red\",\"green\",\"blue\"] selected=0 on: select\n"
        "      list #12 style=1 rows=3 selected=0 on: select activate\n"
        "        > row 0: \"alpha\" | \"first row\" | flags 1\n"
        "          row 1: \"beta\" | \"second row\" | meta \"meta\" | badge \"NEW\" | flags 1\n"
        "          row 2: \"gamma\" | \"third row\" | flags 1\n"
        "      canvas #13 64x48 on: draw\n"
        "    footer: label #14 \"ready\" style=3\n";
    EXPECT_EQ(dump_panel(host(), 0), want);
}

TEST_F(ProbeTest, UserActionsReachTheRightCallbacks) {
    open_probe();
    // The cases run in order against one panel, so each relies on the state the ones before it
    // left.
    struct Case {
        const char* what;
        std::function<ActionResult()> act;
        std::vector<std::string> lines;  // log lines the action must cause, in order
    };
    // The checkbox starts checked, so toggle logs 0 and the click turns it back to 1. The slider's
    // step of 1 turns 7.4 into 7 and its range caps 99 at 10. "Bö" is typed one character at a
    // time and ö is two UTF-8 bytes, so the lengths are 1 then 3. Activating row 1 selects it
    // first. P is the second ping, after the click.
    const Case cases[] = {
        {"click", [&] { return user().click(find("Ping", WidgetKind::button)); }, {"ping 1"}},
        {"toggle", [&] { return user().toggle(find("Enabled", WidgetKind::checkbox)); }, {"enabled: 0"}},
        {"click checkbox", [&] { return user().click(find("Enabled", WidgetKind::checkbox)); }, {"enabled: 1"}},
        {"slide snaps to step", [&] { return user().slide(only(WidgetKind::slider), 7.4f); }, {"level: 7"}},
        {"slide clamps", [&] { return user().slide(only(WidgetKind::slider), 99.0f); }, {"level: 10"}},
        {"type one change per character",
         [&] { return user().type_text(find("Name", WidgetKind::text_input), "Bö"); },
         {"name length: 1", "name length: 3"}},
        {"select dropdown", [&] { return user().select(only(WidgetKind::dropdown), 2); }, {"colour: 2"}},
        {"activate selects first",
         [&] { return user().activate(only(WidgetKind::list), 1); },
         {"row selected: 1", "row activated: 1"}},
        {"drop",
         [&] {
             // The space in the path must survive as part of one name.
             return user().drop_files(0, {"/tmp/a b.txt", "/tmp/c"});
         },
         {"dropped: /tmp/a b.txt", "dropped: /tmp/c"}},
        {"key handler consumes P", [&] { return user().press_key(0, 'P'); }, {"ping 2"}},
    };
    for (const Case& c : cases) {
        // Only lines added by this action are compared, counting from the log's length before it.
        size_t before = host().service<LogBook>().lines().size();
        ActionResult r = c.act();
        // ActionResult is false when the host refused the action, and its error says why.
        ASSERT_TRUE(r) << c.what << ": " << r.error;
        std::vector<std::string> got;
        auto lines = host().service<LogBook>().lines();
        for (size_t i = before; i < lines.size(); ++i) got.push_back(lines[i].message);
        EXPECT_EQ(got, c.lines) << c.what;
    }
    // The click and the P key both pinged, so the status label reads 2.
    EXPECT_EQ(host().service<WidgetTree>().find(find("pings: 2", WidgetKind::label)) != nullptr, true);
    // on_level merges only the level key, and the last slide set it to 10.
    EXPECT_EQ(host().service<ConfigStore>().section("devhost_probe"), std::optional<std::string>("{\"level\":10}"));
}

TEST_F(ProbeTest, KeysTheHandlerLeavesGoToTheFocusedWidgetThenToBoundCommands) {
    open_probe();
    WidgetHandle list = only(WidgetKind::list);
    ASSERT_TRUE(user().focus(list));
    // The probe's key handler takes only P, so Down reaches the focused list and moves its
    // selection from 0 to 1.
    ActionResult down = user().press_key(0, kKeyDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(host().service<WidgetTree>().find(list)->list_selection, 1);
    // Enter on the list activates the selected row.
    ASSERT_TRUE(user().press_key(0, kKeyEnter));
    EXPECT_TRUE(logged("row activated: 1"));
    ActionResult tab = user().press_key(0, kKeyTab);
    EXPECT_EQ(tab.note, "focus moved to button #7 \"Ping\"");  // the canvas takes no focus: round to the top
    // Control+Shift+N is bound to nothing and is taken by no handler.
    ActionResult chord = user().press_key(0, 'N', kModControl | kModShift);
    EXPECT_EQ(chord.note, "not used");
    ASSERT_TRUE(user().close_panel(0));
    // The frame lets the plug-in's per-frame check see the panel gone and drop its handles before
    // the chord reopens it.
    host().frames().run(0.016);
    EXPECT_TRUE(host().calls().press_chord("shift+ctrl+p"));  // the probe's own binding reopens the panel
    // The reopened panel gets index 1, not 0 again.
    EXPECT_TRUE(host().service<PanelRegistry>().panel(1) && host().service<PanelRegistry>().panel(1)->open);
}

TEST_F(ProbeTest, CanvasDrawsItsBackgroundAndTheSquareInThePickedColour) {
    open_probe();
    WidgetHandle canvas = only(WidgetKind::canvas);
    std::string error;
    // Draws once on demand and returns the pixels, or returns nothing with error set.
    auto image = host().service<Canvases>().draw(canvas, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 48);
    EXPECT_TRUE(near(image->pixel(0, 0), {26, 51, 77, 255}));
    EXPECT_TRUE(near(image->pixel(63, 47), {26, 51, 77, 255}));
    // The quad spans -0.5..0.5 in clip space, the middle half of each axis: x 16 to 48 of 64 and y
    // 12 to 36 of 48. So x 10 is background, and (32, 24) is inside the red square.
    EXPECT_TRUE(near(image->pixel(10, 24), {26, 51, 77, 255}));  // left of the square
    EXPECT_TRUE(near(image->pixel(32, 24), {255, 0, 0, 255}));
    // Index 1 is green; on_colour stores it for the next draw.
    ASSERT_TRUE(user().select(only(WidgetKind::dropdown), 1));
    host().frames().run(0.016);  // frames repaint shown canvases
    const CanvasImage* painted = host().service<Canvases>().last_image(canvas);
    ASSERT_NE(painted, nullptr);
    EXPECT_TRUE(near(painted->pixel(32, 24), {0, 255, 0, 255}));
}

TEST_F(ProbeTest, SavedPngHoldsTheCanvasPixels) {
    open_probe();
    auto image = host().service<Canvases>().draw(only(WidgetKind::canvas));
    ASSERT_TRUE(image);
    std::string dir = make_temp_dir();
    std::string path = dir + "/canvas.png";
    std::string error;
    ASSERT_TRUE(write_png(path, *image, &error)) << error;
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes stb_image return RGBA whatever the file holds, so the bytes
    // compare directly with the image's rgba. n still receives the file's own channel count.
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // Row order and byte layout must match exactly, not just within rounding.
    EXPECT_TRUE(std::equal(image->rgba.begin(), image->rgba.end(), px));
    stbi_image_free(px);
    remove_tree(dir);
}

TEST_F(ProbeTest, ContextResetReachesThePanelAndDrawingGoesOn) {
    open_probe();
    void* before = host().gl().context()->native_handle();
    // Swaps in a new GL context; the probe's context-reset handler forgets its shader and buffers.
    ASSERT_TRUE(host().gl().replace());
    EXPECT_NE(host().gl().context()->native_handle(), before);
    EXPECT_TRUE(logged("context reset"));
    // Drawing afterwards must rebuild them in the new context; the colour is still index 0, red.
    auto image = host().service<Canvases>().draw(only(WidgetKind::canvas));
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(image->pixel(32, 24), {255, 0, 0, 255}));
}

TEST_F(ProbeTest, ClosedPanelNeverCallsThePlugInAgain) {
    open_probe();
    WidgetHandle ping = find("Ping", WidgetKind::button);
    WidgetHandle canvas = only(WidgetKind::canvas);
    ASSERT_TRUE(user().close_panel(0));
    size_t lines = host().service<LogBook>().lines().size();
    // After closing, each action is refused and nothing reaches the plug-in, so the log length
    // stays the same.
    EXPECT_FALSE(user().click(ping));
    EXPECT_FALSE(user().press_key(0, 'P'));
    EXPECT_FALSE(user().drop_files(0, {"/tmp/x"}));
    EXPECT_FALSE(host().service<Canvases>().draw(canvas));
    EXPECT_EQ(host().service<LogBook>().lines().size(), lines);
    // The plug-in notices the closure only in its per-frame callback.
    host().frames().run(0.016);
    EXPECT_TRUE(logged("panel closed by the user"));
    // A second close of the same panel fails.
    EXPECT_FALSE(user().close_panel(0));
}

TEST_F(ProbeTest, ThemeEventReachesTheSubscriberWithItsPayload) {
    open_probe();
    // The return is 1 for the event the probe subscribed to and 0 for one nobody subscribed to.
    EXPECT_EQ(host().calls().fire_event("theme.changed", "{\"dark\":true}"), 1);
    EXPECT_TRUE(logged("event theme.changed: {\"dark\":true}"));
    EXPECT_EQ(host().calls().fire_event("other.event"), 0);
}

TEST_F(ProbeTest, StateSavedForAPaneComesBack) {
    Plugin& p = open_probe();
    int32_t pane = host().service<PanelRegistry>().panel(0)->pane;
    // The pane number comes back in the saved text, next to the ping count.
    EXPECT_EQ(host().calls().save_state(p, pane), std::optional<std::string>("{\"pane\":1,\"pings\":0}"));
    // Loading sets the count and refreshes the status label, and the next save reflects it.
    ASSERT_TRUE(host().calls().load_state(p, pane, "{\"pings\":5}"));
    EXPECT_NE(find_by_text(host(), "pings: 5", WidgetKind::label), 0u);
    EXPECT_EQ(host().calls().save_state(p, pane), std::optional<std::string>("{\"pane\":1,\"pings\":5}"));
}

TEST_F(ProbeTest, DialogTakesTextAndGoesAwayWhenTheUserClosesIt) {
    open_probe();
    // Commands are named by the plug-in's name and an action.
    ASSERT_TRUE(host().calls().run_command("devhost_probe.open_dialog"));
    ASSERT_EQ(host().service<PanelRegistry>().dialogs().size(), 1u);
    EXPECT_THAT(dump_dialog(host(), 0), HasSubstr("dialog 0 \"Probe Settings\" 320x120 flags=0"));
    ASSERT_TRUE(user().type_text(find("Words...", WidgetKind::text_input), "hi"));
    WidgetHandle save = find("Save", WidgetKind::button);
    ASSERT_TRUE(user().click(save));
    EXPECT_TRUE(logged("dialog saved: hi"));
    ASSERT_TRUE(user().close_dialog(0));
    // Closing the dialog makes its widgets unreachable, so the Save click fails.
    EXPECT_FALSE(user().click(save));
    // Reopening builds a new dialog; the closed one is destroyed by the plug-in at shutdown without a fault.
    ASSERT_TRUE(host().calls().run_command("devhost_probe.open_dialog"));
    // The plug-in saw its dialog closed and made a new one, so the registry holds both.
    EXPECT_EQ(host().service<PanelRegistry>().dialogs().size(), 2u);
}

TEST_F(ProbeTest, CommandsRecordNotificationsAndAddressesWithoutOpeningThem) {
    // No panel is opened, because these commands don't need one.
    load("devhost_probe.so");
    ASSERT_TRUE(host().calls().run_command("devhost_probe.notify"));
    ASSERT_TRUE(host().calls().run_command("devhost_probe.open_url"));
    auto notes = host().service<LogBook>().notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "Probe");
    EXPECT_EQ(notes[0].level, "info");
    EXPECT_EQ(notes[0].duration, 3);
    // The test's desktop service keeps the requested address in a list.
    EXPECT_EQ(host().service<Desktop>().opened_urls(), std::vector<std::string>{"https://example.invalid/probe"});
    // An unregistered command id fails.
    EXPECT_FALSE(host().calls().run_command("devhost_probe.missing"));
}

TEST_F(ProbeTest, VaultRoundTripAndInjectedFailures) {
    load("devhost_probe.so");
    // Writes the value, reads it back and logs only whether the two matched.
    ASSERT_TRUE(host().calls().run_command("devhost_probe.store_secret"));
    EXPECT_TRUE(logged("vault round trip ok"));
    EXPECT_EQ(host().service<Vault>().peek("plugin/devhost_probe", "token"), "s3cret-devhost_probe");
    EXPECT_TRUE(host().service<Vault>().values().empty());
    EXPECT_FALSE(host().service<LogBook>().contains("", "s3cret"));

    // With only reads forced to fail, the write succeeds and the round trip is what fails.
    host().service<Vault>().force(VaultOp::get, VaultForce::error);
    host().calls().run_command("devhost_probe.store_secret");
    EXPECT_TRUE(logged("vault round trip failed"));
    // With writes forced to fail too, the plug-in logs the vault's last error and stops before
    // reading.
    host().service<Vault>().force(VaultOp::set, VaultForce::error);
    host().calls().run_command("devhost_probe.store_secret");
    EXPECT_TRUE(logged("vault write failed: vault failure injected by the test"));
}

TEST_F(ProbeTest, LinesLoggedFromManyThreadsAreKeptWholeAndInOrder) {
    load("devhost_probe.so");
    ASSERT_TRUE(host().calls().run_command("devhost_probe.log_from_threads"));
    // Each thread's lines must arrive numbered 0, 1, 2 and so on, with none lost or split.
    std::map<int, int> next;  // thread -> next line number expected
    uint64_t last_seq = 0;
    int count = 0;
    for (const LogLine& l : host().service<LogBook>().lines()) {
        // Sequence numbers rise strictly across all lines, whatever their source.
        EXPECT_GT(l.seq, last_seq);
        last_seq = l.seq;
        int t = -1, n = -1;
        // Lines not in the thread format, such as the config line from init, are skipped.
        if (std::sscanf(l.message.c_str(), "thread %d line %d", &t, &n) != 2) continue;
        EXPECT_EQ(n, next[t]) << "thread " << t;
        next[t] = n + 1;
        ++count;
    }
    // Four threads of 50 lines each.
    EXPECT_EQ(count, 200);
}

TEST_F(ProbeTest, InitFailureLeavesNothingRegistered) {
    // Configuration written before loading is what probe_init reads, and fail_init true makes it
    // return -1.
    ASSERT_EQ(host().service<ConfigStore>().write("devhost_probe", "{\"fail_init\":true}", kConfigReplace),
              ConfigWrite::stored);
    std::string error;
    // The roster still returns the plug-in, marked as failed.
    Plugin* p = host().roster().load(KELVANE_PLUGIN_DIR "/devhost_probe.so", {}, &error);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->state(), PluginState::init_failed);
    EXPECT_THAT(error, HasSubstr("init returned -1"));
    EXPECT_TRUE(host().service<CommandRegistry>().all().empty());  // it registered nine before failing
    // The event subscription made before the failure is gone as well.
    EXPECT_EQ(host().calls().fire_event("theme.changed"), 0);
    // create_panel is refused for a plug-in whose init failed.
    EXPECT_FALSE(host().calls().create_panel(*p));
}

}  // namespace
}  // namespace kelvane::devhost::testing
