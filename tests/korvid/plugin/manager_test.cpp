// The plug-in's descriptor, its command and the panels it owns.
#include <gmock/gmock.h>

#include <algorithm>

#include "devhost/core/host_table.h"
#include "korvid/host_spy.h"
#include "korvid/korvid_fixture.h"

namespace kelvane::plugin::korvid::testing {
namespace {

using devhost::CommandRegistry;
using devhost::LogBook;
using devhost::PanelRegistry;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Fixture for korvid's life cycle; its helpers read the host's LogBook and PanelRegistry, so
// results are checked as the host sees them rather than through korvid's own state.
class ManagerTest : public KorvidTest {
protected:
    // HostSpy is used only through static members (calls, refuse_panels, install), so its record
    // is reset before each test; without this, a refusal or calls left by an earlier test would
    // show up here.
    void SetUp() override { HostSpy::reset(); }
    // Options whose adjust_table hook is HostSpy::install; tests that read HostSpy::calls or set
    // refuse_panels load korvid with these, while DescriptorAndInfo loads it plainly.
    static devhost::PluginOptions spied() {
        devhost::PluginOptions o;
        o.adjust_table = HostSpy::install;
        return o;
    }
    // korvid's log lines, "error: text" or "info: text".
    std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
            if (l.source != "korvid") continue;
            // Only errors get "error: "; any other level, a warning included, is shown as "info:
            // ".
            lines.push_back(std::string(l.level == devhost::LogLevel::error ? "error: " : "info: ") + l.message);
        }
        return lines;
    }
    // Ids of each panel titled "Korvid", in the registry's order; the tests expect that order to
    // be creation order, 0, 1, 2 and so on.
    std::vector<int32_t> korvid_panels() {
        std::vector<int32_t> ids;
        for (const devhost::Panel* p : host().service<PanelRegistry>().panels()) {
            if (p->title == "Korvid") ids.push_back(p->id);
        }
        return ids;
    }
};

TEST_F(ManagerTest, DescriptorAndInfo) {
    Plugin& p = load_korvid();
    EXPECT_EQ(p.name(), "korvid");
    EXPECT_EQ(p.api_version(), 16u);
    EXPECT_EQ(p.version(), "0.1.0");
    EXPECT_EQ(p.description(), "DSP effect chain control panel");
    EXPECT_EQ(p.descriptor().save_state, nullptr);
    EXPECT_EQ(p.descriptor().load_state, nullptr);
    // Asserted first because the next line dereferences the same lookup.
    ASSERT_NE(host().service<CommandRegistry>().find("korvid.open_panel"), nullptr);
    EXPECT_EQ(host().service<CommandRegistry>().find("korvid.open_panel")->description, "Open Korvid panel");
    EXPECT_THAT(log_lines(), ElementsAre("info: Korvid plugin initialized"));
    // Init itself opens one panel, which gets id 0.
    EXPECT_THAT(korvid_panels(), ElementsAre(0));
}

TEST_F(ManagerTest, ThreeCommandsMakeFourPanelsUpdatedInCreationOrder) {
    load_korvid(spied());
    // Three commands plus the panel made at init give the four ids 0 to 3.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(host().calls().run_command("korvid.open_panel"));
    ASSERT_THAT(korvid_panels(), ElementsAre(0, 1, 2, 3));
    frame();
    for (int32_t panel : korvid_panels()) {
        EXPECT_THAT(list_rows(panel), ElementsAre("1 Equalizer ON", "2 Compressor ON")) << panel;
    }

    // Cleared so that widget_writes() holds only what the meter change caused.
    HostSpy::calls.clear();
    chain().set_meter("playback", 1.0f, 1.0f);
    frame();
    std::vector<int32_t> order;
    for (const std::string& c : HostSpy::widget_writes()) {
        // std::stoull reads the digits after the first space and stops at whatever follows them;
        // the handle is then mapped back to the panel that owns it.
        const WidgetHandle label = std::stoull(c.substr(c.find(' ') + 1));
        order.push_back(host().screen().panel_of(label)->id);
    }
    // One write per panel, in creation order.
    EXPECT_THAT(order, ElementsAre(0, 1, 2, 3));
}

TEST_F(ManagerTest, AHostRefusingPanelsLogsEachFailure) {
    HostSpy::refuse_panels = true;
    Plugin& p = load_korvid(spied());
    // A refused panel does not fail init: it still returns 0, and the failure is logged before the
    // init line.
    EXPECT_EQ(p.init_result(), 0);
    EXPECT_THAT(log_lines(), ElementsAre("error: Failed to create DSP panel", "info: Korvid plugin initialized"));

    // The command adds two more failure lines, making four.
    ASSERT_TRUE(host().calls().run_command("korvid.open_panel"));
    EXPECT_THAT(log_lines(), ElementsAre("error: Failed to create DSP panel", "info: Korvid plugin initialized",
                                         "error: Failed to create DSP panel", "error: Failed to create DSP panel"));
    // A direct create_panel reports the refusal as -1 and logs a fifth line.
    EXPECT_EQ(host().calls().create_panel(p), -1);
    EXPECT_EQ(log_lines().size(), 5u);
    // Each panel asked for and not made is said where the person looks, not only in the log.
    const auto notes = host().service<LogBook>().notifications();
    ASSERT_EQ(notes.size(), 3u);
    for (const auto& note : notes) {
        EXPECT_EQ(note.message, "The Korvid panel could not be opened: the host refused to create it");
    }
    frame();
    // No Korvid panel exists after a frame either.
    EXPECT_THAT(korvid_panels(), IsEmpty());

    HostSpy::refuse_panels = false;
    // Once the host allows panels again creation succeeds, and since none were made before, the
    // new panel is id 0.
    EXPECT_EQ(host().calls().create_panel(p), 0);
    EXPECT_THAT(korvid_panels(), ElementsAre(0));
}

// create_panel returns 0 for success, not the panel's id: init made panel 0, these seven calls
// make 1 to 7, and only the spy's record shows the 7.
TEST_F(ManagerTest, CreatePanelGivesZeroForPanelSeven) {
    Plugin& p = load_korvid(spied());
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(host().calls().create_panel(p), 0) << i;
    EXPECT_EQ(HostSpy::calls.back(), "create_widget_panel -> 7");
    EXPECT_EQ(korvid_panels().size(), 8u);
}

TEST_F(ManagerTest, ShutdownDestroysEveryPanelSoOldWidgetsFireNothing) {
    Plugin& p = load_korvid(spied());
    ASSERT_TRUE(host().calls().run_command("korvid.open_panel"));
    ASSERT_TRUE(host().calls().run_command("korvid.open_panel"));
    frame();
    // Handles are taken while the panels exist, so they can be used again after shutdown.
    const WidgetHandle remove = widget(WidgetKind::button, "Remove", 0);
    const WidgetHandle list = chain_list(0);
    // A selected effect gives Remove something to act on, so a click that still worked would reach
    // the chain.
    ASSERT_TRUE(select_effect(0, 0));

    // A panel the user closed is kept and still updated.
    ASSERT_TRUE(user().close_panel(1));
    HostSpy::calls.clear();
    chain().set_meter("playback", 1.0f, 1.0f);
    frame();
    // Three panels (init's and the two commands') give three writes, so the closed panel 1 is
    // written as well.
    EXPECT_EQ(HostSpy::widget_writes().size(), 3u);

    HostSpy::calls.clear();
    host().roster().shutdown(p);
    // Destruction follows creation order, starting with panel 0.
    EXPECT_THAT(HostSpy::calls, ElementsAre("destroy_panel 0", "destroy_panel 1", "destroy_panel 2"));
    EXPECT_FALSE(user().click(remove));
    EXPECT_FALSE(user().select(list, 1));
    // Neither the click nor the selection reached the effect chain.
    EXPECT_THAT(chain().calls(), IsEmpty());
    // The command is unregistered at shutdown, so running it fails.
    EXPECT_FALSE(host().calls().run_command("korvid.open_panel"));
}

TEST_F(ManagerTest, InitWithoutAHostCreatesNothing) {
    devhost::PluginOptions later;
    // With init set to false, korvid is loaded without its init being called, so the entries can
    // first be called by hand.
    later.init = false;
    Plugin& p = load_korvid(later);
    // Init with a null host fails with -1 and leaves korvid without a plug-in object.
    EXPECT_EQ(p.descriptor().init(nullptr), -1);
    // No plug-in object: every other entry returns at once.
    EXPECT_EQ(p.descriptor().create_panel(p.host_object()), -1);
    p.descriptor().on_frame(p.host_object(), 0.016);
    p.descriptor().shutdown(p.host_object());
    EXPECT_THAT(korvid_panels(), IsEmpty());
    EXPECT_THAT(log_lines(), IsEmpty());
    EXPECT_EQ(host().service<CommandRegistry>().find("korvid.open_panel"), nullptr);

    // A proper init afterwards still works and opens panel 0.
    ASSERT_TRUE(host().roster().init(p));
    EXPECT_THAT(korvid_panels(), ElementsAre(0));
}

// Panel, widget and log entries korvid calls without a test of its own: a host
// that lacks one gets no call through null, and korvid goes on as far as the
// other entries allow.
struct AbsentCase {
    // Also names the test instance, through the lambda given to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    size_t entry;                  // nulled for korvid
    size_t panels;                 // korvid panels after start-up and one command
    std::vector<std::string> log;  // korvid's lines after the same
    const char* meter;             // the first panel's meter after a level change (with panels)
};

// Parameterised on one AbsentCase, reusing ManagerTest's spy reset and its log and panel helpers.
class AbsentEntryTest : public ManagerTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(AbsentEntryTest, KorvidGoesOnWithoutIt) {
    const AbsentCase& tc = GetParam();
    devhost::PluginOptions without;
    // The index is captured by value, so the lambda needs nothing from this scope when the host
    // table is adjusted.
    without.adjust_table = [entry = tc.entry](KelvaneHostTable& t) { devhost::null_table_entry(t, entry); };
    Plugin& p = load_korvid(without);
    EXPECT_EQ(p.init_result(), 0);
    ASSERT_TRUE(host().calls().run_command("korvid.open_panel"));
    // In the expected meter text, 1.0 reads as 0.0 and 0.5 as -6.0.
    chain().set_meter("playback", 1.0f, 0.5f);
    frame();
    EXPECT_EQ(korvid_panels().size(), tc.panels);
    EXPECT_THAT(log_lines(), ElementsAreArray(tc.log));
    if (tc.panels > 0) {
        // meter() and list_rows() without an argument read the first panel.
        EXPECT_EQ(meter(), tc.meter);
        EXPECT_THAT(list_rows(), ElementsAre("1 Equalizer ON", "2 Compressor ON"));
    }
    host().roster().shutdown(p);
    // Even when destroy_panel is missing, shutdown leaves no Korvid panel in the registry.
    EXPECT_THAT(korvid_panels(), IsEmpty());
    EXPECT_FALSE(host().calls().run_command("korvid.open_panel"));
}

// Without create_widget_panel, korvid logs the same four lines a refusing host gets and has no
// panel. Without set_text, the meter keeps its L:--.-- R:--.-- dB text after the level change.
// Without log_info, korvid logs no line at all, since none of these runs logs an error.
const AbsentCase kAbsentCases[] = {
    {"create_widget_panel",
     199,
     0,
     {"error: Failed to create DSP panel", "info: Korvid plugin initialized", "error: Failed to create DSP panel",
      "error: Failed to create DSP panel"},
     nullptr},
    {"destroy_panel", 202, 2, {"info: Korvid plugin initialized"}, "L:0.0 R:-6.0 dB"},
    {"set_text", 238, 2, {"info: Korvid plugin initialized"}, "L:--.-- R:--.-- dB"},
    {"log_info", 49, 2, {}, "L:0.0 R:-6.0 dB"},
};

// Each instance is named after its case, for example
// Entries/AbsentEntryTest.KorvidGoesOnWithoutIt/set_text.
INSTANTIATE_TEST_SUITE_P(Entries, AbsentEntryTest, ::testing::ValuesIn(kAbsentCases),
                         [](const ::testing::TestParamInfo<AbsentCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kelvane::plugin::korvid::testing
