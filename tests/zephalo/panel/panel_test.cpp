// The zephalo panel and its settings dialog, driven as a user would.
#include <gmock/gmock.h>

#include "tests/zephalo/canvas_probe.h"
#include "tests/zephalo/zephalo_fixture.h"

namespace kelvane::tests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fixture for driving zephalo through its panel and settings dialog. Each helper assumes start()
// or start_with_tone() has already loaded the plug-in and made its panel.
class Panel : public ZephaloTest {
protected:
    // Call only after start(): the roster lookup is dereferenced as it stands.
    Plugin& plugin() { return *host().roster().find("zephalo"); }
    // The first registered panel is zephalo's. at(0) throws if no panel was made.
    int32_t panel_id() { return host().service<PanelRegistry>().panels().at(0)->id; }
    // Saved state for slot 0. When the plug-in saves nothing, it reads "(none)", so HasSubstr
    // checks fail with readable output.
    std::string state() { return host().calls().save_state(plugin(), 0).value_or("(none)"); }

    // Started, with the tone's bar standing on the canvas.
    void start_with_tone(const std::string& config = {}) {
        // Four tone frames give the analyser enough input to raise the tone's bar. The ASSERT in
        // this void helper returns only from the helper, not from the calling test.
        start(config);
        host().frames().run(4, kToneFrame);
        ASSERT_FALSE(blank(draw()));
    }
    // Clicks Settings and returns the newest dialog's id, or -1 if none was made. EXPECT rather
    // than ASSERT lets the caller carry on and report its own failures.
    int32_t open_settings() {
        EXPECT_TRUE(user().click(find("Settings", WidgetKind::button)));
        auto dialogs = host().service<PanelRegistry>().dialogs();
        EXPECT_FALSE(dialogs.empty());
        // back() is the most recently registered dialog, so it is the one this click opened.
        return dialogs.empty() ? -1 : dialogs.back()->id;
    }
    // Sliders in host widget order: row 0 is Smoothing, then Bar Opacity, Peak Gravity and Line
    // Thickness. Returns handle 0 when there are too few.
    WidgetHandle slider(size_t row) {
        auto all = find_by_kind(host(), WidgetKind::slider);
        EXPECT_GT(all.size(), row);
        return all.size() > row ? all[row] : 0;
    }
    // The label after the slider in its row shows the value.
    std::string value_label(WidgetHandle s) {
        // The row is the slider's parent, and its last child is the value label. For Smoothing
        // that is label #18, "12.0", which sits after slider #19 in the row.
        const Widget& row = widget(widget(s).parent);
        return widget(row.children.back()).text;
    }
    // Dropdowns in widget order: 0 is draw mode and 1 is colour mode in the header; 2 is the bar
    // count, which exists only while the dialog is open.
    WidgetHandle dropdown(size_t index) {
        auto all = find_by_kind(host(), WidgetKind::dropdown);
        EXPECT_GT(all.size(), index);
        return all.size() > index ? all[index] : 0;
    }
};

// Widget numbers run on from the panel (#1 to #13) into the dialog (#14 onward). Each slider gets
// its number after its value label but is placed before it. The Bars dropdown starts on item 4,
// "64", the default count.
TEST_F(Panel, TreesOfThePanelAndTheDialog) {
    start();
    EXPECT_EQ(
        dump_panel(host(), panel_id()),
        "panel 0 \"Zephalo\" placement=bottom size=0.2 pane=1 plugin=zephalo [open, focused] handlers: context_reset\n"
        "  header_footer #13 header=32 footer=24\n"
        "    header: row #1 spacing=8\n"
        "      label #2 \"Zephalo\" style=1\n"
        "      spacer #3\n"
        "      dropdown #4 items=[\"bars\",\"line\",\"dots\"] selected=0 on: select\n"
        "      dropdown #5 items=[\"freq\",\"ampl\",\"solid\",\"theme\",\"mesh\"] selected=0 on: select\n"
        "      checkbox #6 [x] \"Peaks\" on: toggle\n"
        "      button #7 \"Settings\" style=2 on: click\n"
        "    body: canvas #8 400x200 on: draw canvas_event\n"
        "    footer: row #9 spacing=8\n"
        "      label #10 \"64 bars\" style=3\n"
        "      spacer #11\n"
        "      label #12 \"peaks:on\" style=3\n");
    // The dialog is opened after the panel dump, so its widgets take the next free numbers.
    EXPECT_EQ(
        dump_dialog(host(), open_settings()),
        "dialog 0 \"Zephalo Settings\" 320x300 flags=0 plugin=zephalo [shown]\n"
        "  column #14 spacing=12\n"
        "    row #15 spacing=8\n"
        "      label #16 \"Smoothing\" style=0\n"
        "      spacer #17\n"
        "      slider #19 value=12 range=0.5..60 step=0.5 on: value\n"
        "      label #18 \"12.0\" style=3\n"
        "    row #20 spacing=8\n"
        "      label #21 \"Bar Opacity\" style=0\n"
        "      spacer #22\n"
        "      slider #24 value=0.9 range=0.1..1 step=0.05 on: value\n"
        "      label #23 \"0.9\" style=3\n"
        "    row #25 spacing=8\n"
        "      label #26 \"Peak Gravity\" style=0\n"
        "      spacer #27\n"
        "      slider #29 value=2 range=0..10 step=0.5 on: value\n"
        "      label #28 \"2.0\" style=3\n"
        "    row #30 spacing=8\n"
        "      label #31 \"Line Thickness\" style=0\n"
        "      spacer #32\n"
        "      slider #34 value=2 range=0.5..20 step=0.5 on: value\n"
        "      label #33 \"2.0\" style=3\n"
        "    separator #35 orientation=0\n"
        "    row #36 spacing=8\n"
        "      label #37 \"Bars\" style=0\n"
        "      spacer #38\n"
        "      dropdown #39 items=[\"4\",\"8\",\"16\",\"32\",\"64\",\"128\",\"256\",\"512\"] selected=4 on: select\n");
}

// The host checks after every draw that its GL state is as it was (a fault otherwise).
TEST_F(Panel, EveryDrawModeAndColourModeDrawsAndLeavesTheHostsStateAlone) {
    // Goes through 3 draw modes × 5 colour modes, drawing all 15 combinations on the same running
    // tone.
    start_with_tone();
    for (int draw_mode = 0; draw_mode < 3; ++draw_mode) {
        ASSERT_TRUE(user().select(dropdown(0), draw_mode));
        for (int color_mode = 0; color_mode < 5; ++color_mode) {
            ASSERT_TRUE(user().select(dropdown(1), color_mode));
            EXPECT_FALSE(blank(draw())) << "draw mode " << draw_mode << ", colour mode " << color_mode;
        }
    }
}

// A size of 100 is more than the whole window, so the fraction is capped at 1.0. The position
// string passes through as the placement.
TEST_F(Panel, ALargeSizeAsksForTheWholeWindowAtMost) {
    start(R"({"size":100,"position":"top"})");
    const auto* panel = host().service<PanelRegistry>().panels().at(0);
    EXPECT_EQ(panel->size_fraction, 1.0f);
    EXPECT_EQ(panel->placement, "top");
}

TEST_F(Panel, HeaderControlsChangeTheConfiguration) {
    start();
    // Item 2 of the draw dropdown is saved as "dotted", and item 4 of the colour dropdown as
    // "mesh". Unticking Peaks saves show_peaks false.
    ASSERT_TRUE(user().select(dropdown(0), 2));
    ASSERT_TRUE(user().select(dropdown(1), 4));
    ASSERT_TRUE(user().toggle(find("Peaks", WidgetKind::checkbox)));
    // The saved state changes at once, with no frame needed.
    EXPECT_THAT(state(), HasSubstr(R"("show_peaks":false,"draw_mode":"dotted","color_mode":"mesh")"));
    // The footer label follows the configuration only on the next frame.
    host().frames().run(kFrame);
    // find_by_text yields a label only if "peaks:off" is shown, and the equality check confirms
    // the lookup found that text.
    EXPECT_EQ(widget(find_by_text(host(), "peaks:off", WidgetKind::label)).text, "peaks:off");
}

TEST_F(Panel, CommandsShowInTheHeaderAndFooterOnTheNextFrame) {
    start();
    // The handles are taken before the commands change the texts, so they still point at the same
    // widgets afterwards.
    const WidgetHandle peaks = find("Peaks", WidgetKind::checkbox);
    const WidgetHandle bars_label = find("64 bars", WidgetKind::label);
    const WidgetHandle peaks_label = find("peaks:on", WidgetKind::label);
    host().frames().run(kFrame);
    for (const char* id :
         {"zephalo.toggle_peaks", "zephalo.bars_increase", "zephalo.draw_mode", "zephalo.color_mode"}) {
        ASSERT_TRUE(host().calls().run_command(id)) << id;
    }
    // Right after the commands, and before any frame, the widgets still show the old
    // configuration.
    EXPECT_TRUE(widget(peaks).checked);
    EXPECT_EQ(widget(bars_label).text, "64 bars");
    host().frames().run(kFrame);
    EXPECT_FALSE(widget(peaks).checked);
    EXPECT_EQ(widget(peaks_label).text, "peaks:off");
    // bars_increase doubles 64 to 128. Each cycling command moves its dropdown from item 0 to item
    // 1.
    EXPECT_EQ(widget(bars_label).text, "128 bars");
    EXPECT_EQ(widget(dropdown(0)).selected_index, 1);
    EXPECT_EQ(widget(dropdown(1)).selected_index, 1);
}

// One settings slider: its row, label text, target value, shown text and saved-state fragment.
struct SliderCase {
    size_t row;
    const char* label;
    float value;
    const char* shown;
    const char* saved;  // what the saved state then holds; null when it is not saved
    bool reconfigures;  // the analyser restarts: the canvas is empty until the next frame
};

TEST_F(Panel, SlidersSetTheirValueAndRestartTheAnalyserOnlyWhereItCopiesThem) {
    const SliderCase cases[] = {
        {0, "Smoothing", 30.0f, "30.0", R"("smoothing":30.000)", true},
        {1, "Bar Opacity", 0.5f, "0.5", R"("bar_opacity":0.500)", false},
        {2, "Peak Gravity", 5.0f, "5.0", R"("peak_gravity":5.000)", true},
        {3, "Line Thickness", 6.0f, "6.0", nullptr, false},
    };
    start_with_tone();
    open_settings();
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(c.label);
        const WidgetHandle s = slider(c.row);
        // The row's first child is its name label, which confirms that the row index picks the
        // intended slider.
        ASSERT_EQ(widget(widget(widget(s).parent).children.front()).text, c.label);
        // Every move counts, not only the first.
        for (float value : {c.value, c.value * 0.5f, c.value}) {
            host().frames().run(kFrame);
            ASSERT_TRUE(user().slide(s, value));
            EXPECT_EQ(blank(draw()), c.reconfigures);
        }
        EXPECT_EQ(value_label(s), c.shown);
        // Line Thickness has no saved fragment, so only its label is checked.
        if (c.saved) {
            EXPECT_THAT(state(), HasSubstr(c.saved));
        }
    }
}

TEST_F(Panel, BarsDropdownShows64ForAnUnlistedCountAndChoosingItReconfigures) {
    // 100 bars is not among the dropdown's items, so the dropdown falls back to item 4, "64".
    // Picking that item really changes 100 to 64, which restarts the analyser and blanks the
    // canvas.
    start_with_tone(R"({"num_bars":100})");
    open_settings();
    const WidgetHandle bars = dropdown(2);
    EXPECT_EQ(widget(bars).selected_index, 4);
    ASSERT_TRUE(user().select(bars, 4));
    EXPECT_TRUE(blank(draw()));
    host().frames().run(kFrame);
    EXPECT_EQ(widget(find_by_text(host(), "64 bars", WidgetKind::label)).text, "64 bars");
    EXPECT_THAT(state(), HasSubstr(R"("num_bars":64)"));
}

TEST_F(Panel, ChoosingTheBarCountInUseChangesNothing) {
    start_with_tone();
    open_settings();
    // 64 is already the count in use, so the tone's bar keeps standing above three quarters of the
    // canvas height. No restart cleared it.
    ASSERT_TRUE(user().select(dropdown(2), 4));
    EXPECT_GT(drawn_height(draw(), bar_centre_x(kSineBar, 64)), kCanvasHeight * 3 / 4);
    // Item 7 is 512 bars.
    ASSERT_TRUE(user().select(dropdown(2), 7));
    host().frames().run(kFrame);
    EXPECT_THAT(state(), HasSubstr(R"("num_bars":512)"));
}

// The host refuses the first dialog only.
decltype(KelvaneHostTable::create_dialog) g_real_create_dialog = nullptr;
// Global because the replacement entry is a plain function pointer and cannot capture. Each test
// that uses it resets it first.
int g_dialogs_asked = 0;
int32_t refuse_first_dialog(KelvaneHost* h, const char* title, int32_t width, int32_t height, int32_t flags) {
    // Refuses the first call with -1 and forwards every later call to the saved real entry.
    return ++g_dialogs_asked == 1 ? -1 : g_real_create_dialog(h, title, width, height, flags);
}

TEST_F(Panel, ARefusedDialogIsLoggedAndTheNextClickTriesAgain) {
    g_dialogs_asked = 0;
    start({}, [](KelvaneHostTable& t) {
        // The real entry must be saved before it is overwritten, or the forwarding call would
        // reach the stub itself.
        g_real_create_dialog = t.create_dialog;
        t.create_dialog = refuse_first_dialog;
    });
    ASSERT_TRUE(user().click(find("Settings", WidgetKind::button)));
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Failed to create settings dialog"});
    EXPECT_TRUE(host().service<PanelRegistry>().dialogs().empty());
    // The click opened nothing: the person is told why and what to do.
    const auto notes = host().service<LogBook>().notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].message,
              "The settings dialog could not be opened: the host refused it. Click Settings to try again");
    // After one frame, a second click on Settings succeeds and builds the full dialog with all 4
    // sliders.
    host().frames().run(kFrame);
    ASSERT_TRUE(user().click(find("Settings", WidgetKind::button)));
    ASSERT_EQ(host().service<PanelRegistry>().dialogs().size(), 1u);
    EXPECT_EQ(find_by_kind(host(), WidgetKind::slider).size(), 4u);
}

TEST_F(Panel, SettingsWhileTheDialogIsOpenOpensNoSecond) {
    start();
    // A second click while the dialog is open makes no new dialog and does not show the open one
    // again, so show_count stays at 1.
    const int32_t first = open_settings();
    ASSERT_TRUE(user().click(find("Settings", WidgetKind::button)));
    ASSERT_EQ(host().service<PanelRegistry>().dialogs().size(), 1u);
    EXPECT_EQ(host().service<PanelRegistry>().dialogs()[0]->id, first);
    EXPECT_EQ(host().service<PanelRegistry>().dialogs()[0]->show_count, 1);
}

TEST_F(Panel, AClosedDialogIsDestroyedAndTheNextOneHasFreshBindings) {
    // The test runs with a frame between close and reopen, and without one. In both orders the old
    // dialog must already be destroyed when the new one opens.
    for (bool frame_between : {true, false}) {
        SCOPED_TRACE(frame_between ? "closed, a frame, Settings" : "closed, Settings at once");
        start();
        const int32_t old_dialog = open_settings();
        ASSERT_TRUE(user().close_dialog(old_dialog));
        if (frame_between) {
            host().frames().run(kFrame);
            EXPECT_TRUE(host().service<PanelRegistry>().dialog_destroyed(old_dialog));
        }
        const int32_t new_dialog = open_settings();
        EXPECT_NE(new_dialog, old_dialog);
        EXPECT_TRUE(host().service<PanelRegistry>().dialog_destroyed(old_dialog));
        EXPECT_EQ(host().service<PanelRegistry>().dialogs().size(), 1u);
        const WidgetHandle smoothing = slider(0);
        // Moving the new dialog's slider updates both its label and the saved state, so the
        // handlers are bound to the new dialog and not the destroyed one.
        ASSERT_TRUE(user().slide(smoothing, 20.0f));
        EXPECT_EQ(value_label(smoothing), "20.0");
        EXPECT_THAT(state(), HasSubstr(R"("smoothing":20.000)"));
        // Unloading at the end of each pass removes the dialog, so the next start() begins with
        // none.
        host().roster().unload(plugin());
        EXPECT_TRUE(host().service<PanelRegistry>().dialogs().empty());
    }
}

// After the panel is closed, frames and commands still run: the peaks toggle saves its state, yet
// the panel does not reopen.
TEST_F(Panel, AClosedPanelStaysClosedAndTheFramesGoOn) {
    start();
    ASSERT_TRUE(user().close_panel(panel_id()));
    host().frames().run(3, kFrame);
    ASSERT_TRUE(host().calls().run_command("zephalo.toggle_peaks"));
    host().frames().run(kFrame);
    EXPECT_FALSE(host().service<PanelRegistry>().panels().at(0)->open);
    EXPECT_THAT(state(), HasSubstr(R"("show_peaks":false)"));
}

}  // namespace
}  // namespace kelvane::tests
