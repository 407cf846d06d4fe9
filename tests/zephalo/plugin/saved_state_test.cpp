// zephalo's saved state: the text it writes, the pane it belongs to, and the
// loader that reads it back with plain text searches.
#include <gmock/gmock.h>

#include <clocale>

#include "tests/zephalo/canvas_probe.h"
#include "tests/zephalo/zephalo_fixture.h"

namespace kelvane::tests {
namespace {

using ::testing::HasSubstr;

// The exact text a fresh plug-in saves: keys always in this order, numbers with three decimals and
// a point.
constexpr const char* kDefaultState =
    R"({"visible":true,"fft_size":2048,"num_bars":64,"smoothing":12.000,"peak_gravity":2.000,"show_peaks":true,)"
    R"("draw_mode":"bars","color_mode":"frequency","bar_opacity":0.900,"background_opacity":0.000})";

class SavedState : public ZephaloTest {
protected:
    // Assumes start() has run; find returns the loaded zephalo plug-in.
    Plugin& plugin() { return *host().roster().find("zephalo"); }
    int32_t panel_pane() { return host().service<PanelRegistry>().panels().at(0)->pane; }
    // A null state comes back as "(null)", so a missing state fails the comparison with a readable
    // value.
    std::string save(int32_t pane = 0) { return host().calls().save_state(plugin(), pane).value_or("(null)"); }
};

TEST_F(SavedState, DefaultsWriteTheFixedText) {
    start();
    EXPECT_EQ(save(), kDefaultState);
}

TEST_F(SavedState, NumbersAreWrittenAndReadWithAPointInAnyLocale) {
    start();
    // The old name is copied into a string, because the pointer setlocale returns may be
    // overwritten by the next call.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the test needs the de_DE.UTF-8 locale";
    host().calls().load_state(plugin(), 0, R"({"smoothing":7.25,"bar_opacity":0.5})");
    const std::string text = save();
    // Restored before any assertion, so a failure cannot leave a comma-decimal locale for later
    // tests.
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_THAT(text, HasSubstr(R"("smoothing":7.250,"peak_gravity":2.000)"));
    EXPECT_THAT(text, HasSubstr(R"("bar_opacity":0.500,"background_opacity":0.000})"));
}

// The state belongs to the panel's own pane. Pane 0 also gets it, any other pane gets "{}", and a
// load for another pane changes nothing.
TEST_F(SavedState, BelongsToThePaneHoldingThePanelWhenTheHostCanTell) {
    start();
    const int32_t own = panel_pane();
    ASSERT_NE(own, 0);
    EXPECT_EQ(save(own), kDefaultState);
    EXPECT_EQ(save(0), kDefaultState);
    EXPECT_EQ(save(own + 1), "{}");

    host().calls().load_state(plugin(), own + 1, R"({"num_bars":8})");
    EXPECT_EQ(save(own), kDefaultState);
    host().calls().load_state(plugin(), own, R"({"num_bars":8})");
    EXPECT_THAT(save(own), HasSubstr(R"("num_bars":8,)"));
}

TEST_F(SavedState, WithoutThePaneLookupEveryPaneGetsTheState) {
    // Without get_panel_pane the plug-in cannot tell panes apart, so it saves and loads for any
    // pane number.
    start({}, [](KelvaneHostTable& t) { t.get_panel_pane = nullptr; });
    EXPECT_EQ(save(7), kDefaultState);
    host().calls().load_state(plugin(), 9, R"({"visible":false})");
    EXPECT_THAT(save(3), HasSubstr(R"("visible":false)"));
}

struct LoadCase {
    const char* text;
    std::vector<const char*> expect;  // parts of the state saved afterwards
};

class LoadState : public SavedState, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadState, ReadsWhatItCanAndHoldsItToTheBounds) {
    // 32 bars and smoothing 5 differ from the defaults 64 and 12, so a kept value shows whether
    // the configuration or the default won.
    start(R"({"num_bars":32,"smoothing":5})");
    host().frames().run(2, kFrame);
    host().calls().load_state(plugin(), 0, GetParam().text);
    const std::string text = save();
    for (const char* part : GetParam().expect) EXPECT_THAT(text, HasSubstr(part));
    // The frames must run with whatever the load accepted, even clamped or kept values.
    host().frames().run(2, kFrame);  // the analyser runs with what was loaded
}

// Bars are clamped to 4..512, while an fft_size outside the allowed sizes keeps 2048. A non-finite
// or unreadable number keeps the configured value (smoothing 5), and 1e-999 underflows to 0.
const LoadCase kLoads[] = {
    // Everything at once, in another order, with blanks after the colons.
    {R"({"color_mode": "solid","draw_mode": "dotted","visible": false,"fft_size": 512,"num_bars": 16,)"
     R"("smoothing": 3.5,"peak_gravity": 4,"show_peaks": false,"bar_opacity": 0.25,"background_opacity": 0.75})",
     {R"({"visible":false,"fft_size":512,"num_bars":16,"smoothing":3.500,"peak_gravity":4.000,"show_peaks":false,)"
      R"("draw_mode":"dotted","color_mode":"solid","bar_opacity":0.250,"background_opacity":0.750})"}},
    {R"({"draw_mode":"line_continuous"})", {R"("draw_mode":"bars")"}},
    {R"({"draw_mode":"line"})", {R"("draw_mode":"line")"}},
    {R"({"color_mode":"mesh"})", {R"("color_mode":"mesh")"}},
    {R"({"color_mode":"purple"})", {R"("color_mode":"frequency")"}},
    {R"({"fft_size":1000})", {R"("fft_size":2048)"}},
    {R"({"fft_size":16384})", {R"("fft_size":2048)"}},
    {R"({"fft_size":99999999999})", {R"("fft_size":2048)"}},
    {R"({"num_bars":-3})", {R"("num_bars":4)"}},
    {R"({"num_bars":99999999999})", {R"("num_bars":512)"}},
    {R"({"num_bars":-99999999999999999999})", {R"("num_bars":4)"}},
    // A value that holds no number keeps its field.
    {R"({"num_bars":"many"})", {R"("num_bars":32)"}},
    {R"({"fft_size":"many"})", {R"("fft_size":2048)"}},
    {R"({"smoothing":"fast","peak_gravity":-,"bar_opacity":+-1})",
     {R"("smoothing":5.000,"peak_gravity":2.000)", R"("bar_opacity":0.900)"}},
    // Held to what the Settings sliders show.
    {R"({"smoothing":0})", {R"("smoothing":0.500)"}},
    {R"({"smoothing":nan})", {R"("smoothing":5.000)"}},
    {R"({"smoothing":inf,"peak_gravity":-inf})", {R"("smoothing":5.000,"peak_gravity":2.000)"}},
    {R"({"smoothing":NaN,"bar_opacity":infinity})", {R"("smoothing":5.000)", R"("bar_opacity":0.900)"}},
    {R"({"smoothing":1e999,"peak_gravity":1e-999})", {R"("smoothing":5.000,"peak_gravity":0.000)"}},
    {R"({"peak_gravity":-3,"bar_opacity":7,"background_opacity":-1})",
     {R"("peak_gravity":0.000)", R"("bar_opacity":1.000,"background_opacity":0.000)"}},
    {R"({"visible":maybe,"show_peaks":false})", {R"("visible":true)", R"("show_peaks":false)"}},
    // A blank before the colon hides the key: the field keeps its value.
    {R"({"num_bars" :8})", {R"("num_bars":32)"}},
    {"not json at all", {R"({"visible":true,"fft_size":2048,"num_bars":32,"smoothing":5.000,)"}},
    {"", {R"("num_bars":32)"}},
};

// The texts are not valid identifiers, so the case index names each test.
INSTANTIATE_TEST_SUITE_P(Zephalo, LoadState, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<LoadCase>& param) {
                             return "text_" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace kelvane::tests
