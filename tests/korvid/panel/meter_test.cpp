// The level meter in the panel's footer.
#include <gmock/gmock.h>

#include "korvid/host_spy.h"
#include "korvid/korvid_fixture.h"
#include "korvid/panel/panel_text.h"

namespace kelvane::plugin::korvid::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MeterTest : public KorvidTest {
protected:
    // HostSpy's state is static and outlives each test, so every meter test starts with an empty
    // log and panels allowed.
    void SetUp() override { HostSpy::reset(); }
};

TEST_F(MeterTest, LevelsShowInDecibelsAndSmallChangesKeepTheText) {
    struct Step {
        float left, right;
        const char* text;
    };
    // Each text depends on the step before: a side is rewritten only when it moved by more than
    // 0.005, and levels at or below 0.001 show the -60 floor. For example 20*log10(0.1) = -20.0,
    // while 0.104 and 0.096 moved only 0.004 from 0.1 and keep "-20.0". The right side's 0.11
    // moved by 0.01, which rewrites both sides; 20*log10(0.0011) is about -59.2.
    const Step steps[] = {
        {1.0f, 0.5f, "L:0.0 R:-6.0 dB"},       {0.001f, 0.0f, "L:-60.0 R:-60.0 dB"},    // 0.001 is not above the floor
        {0.1f, 0.1f, "L:-20.0 R:-20.0 dB"},    {0.104f, 0.096f, "L:-20.0 R:-20.0 dB"},  // both moved by at most 0.005
        {0.104f, 0.11f, "L:-19.7 R:-19.2 dB"},                                          // the right one moved further
        {0.0011f, 0.0f, "L:-59.2 R:-60.0 dB"},
    };
    open_korvid();
    EXPECT_EQ(meter(), "L:-6.0 R:-6.0 dB");  // the stand-in starts at 0.5 on both sides
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        chain().set_meter("playback", s.left, s.right);
        frame();
        EXPECT_EQ(meter(), s.text);
    }
}

TEST_F(MeterTest, TheLabelWaitsForTheFirstMoveAboveTheThreshold) {
    chain().set_meter("playback", 0.004f, 0.0f);
    open_korvid();
    // Until a reading counts as a change, both sides show "--.--".
    EXPECT_EQ(meter(), "L:--.-- R:--.-- dB");
    chain().set_meter("playback", 0.0085f, 0.0f);  // 0.0045 from the last reading
    frame();
    EXPECT_EQ(meter(), "L:--.-- R:--.-- dB");
    chain().set_meter("playback", 0.0145f, 0.0f);
    frame();
    // 0.0145 is more than 0.005 past both earlier readings; 20*log10(0.0145) is about -36.8.
    EXPECT_EQ(meter(), "L:-36.8 R:-60.0 dB");
}

TEST_F(MeterTest, AnIdleBusWritesNoWidget) {
    devhost::PluginOptions spied;
    // The spy wraps the table before korvid sees it, so every widget write korvid makes is logged.
    spied.adjust_table = HostSpy::install;
    open_korvid(spied);
    const int reads = chain().reads().meter;
    HostSpy::calls.clear();
    // The meter is read on each of the 30 idle frames, yet no widget is written.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_THAT(HostSpy::widget_writes(), IsEmpty());
    EXPECT_EQ(chain().reads().meter, reads + 30);

    chain().set_meter("playback", 0.6f, 0.5f);
    frame();
    frame();
    // 20*log10(0.6) is about -4.4. Two frames still give one set_text, because the second reading
    // equals the first.
    const WidgetHandle label = widget(WidgetKind::label, "L:-4.4 R:-6.0 dB");
    EXPECT_THAT(HostSpy::widget_writes(), ElementsAre("set_text " + std::to_string(label) + " L:-4.4 R:-6.0 dB"));
}

// 0.5 gives 20*log10(0.5), about -6.02. Zero, negative and 0.001 levels all clamp to -60, and
// levels above 1 give positive decibels (2 gives 6.0, 10 gives 20.0).
TEST(MeterText, DecibelsOfLinearLevels) {
    EXPECT_FLOAT_EQ(level_to_db(1.0f), 0.0f);
    EXPECT_NEAR(level_to_db(0.5f), -6.0206f, 1e-4f);
    EXPECT_FLOAT_EQ(level_to_db(0.001f), -60.0f);
    EXPECT_FLOAT_EQ(level_to_db(0.0f), -60.0f);
    EXPECT_FLOAT_EQ(level_to_db(-1.0f), -60.0f);
    EXPECT_EQ(meter_text(2.0f, 10.0f), "L:6.0 R:20.0 dB");
}

}  // namespace
}  // namespace kelvane::plugin::korvid::testing
