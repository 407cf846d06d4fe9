// zephalo's fourteen commands: their steps and limits, log lines, and which of
// them restart the analyser.
#include <gmock/gmock.h>

#include "tests/zephalo/canvas_probe.h"
#include "tests/zephalo/zephalo_fixture.h"

namespace kelvane::tests {
namespace {

using ::testing::HasSubstr;

// Restart says whether the canvas is blank right after the command. `unseen` is for a command that
// hides the spectrum, where a blank canvas would tell nothing.
enum class Restart { yes, no, unseen };  // unseen: the command hides the canvas

// One command run: the starting configuration, the command, its log lines, a saved-state fragment
// and its restart effect.
struct CommandCase {
    const char* config;  // the section to start from
    const char* id;      // run once, or twice when `twice`
    bool twice;
    std::vector<std::string> lines;  // the log lines it writes
    const char* state;               // what the saved state then holds
    Restart restart;
};

class Commands : public ZephaloTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, StepLogAndRestartAsTheTableSays) {
    const CommandCase& c = GetParam();
    Plugin& p = start(c.config);
    // Four tone frames raise a bar first, so a restart shows up as a canvas that turns blank.
    host().frames().run(4, kToneFrame);
    ASSERT_FALSE(blank(draw()));
    const size_t before = info_lines().size();

    ASSERT_TRUE(host().calls().run_command(c.id));
    if (c.twice) {
        ASSERT_TRUE(host().calls().run_command(c.id));
    }

    std::vector<std::string> lines = info_lines();
    // Only lines logged after start-up are kept, so `lines` holds just what the command wrote.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(lines, c.lines);
    // A state that is not saved becomes "", so the check fails unless the fragment is in the saved
    // text.
    EXPECT_THAT(host().calls().save_state(p, 0).value_or(""), HasSubstr(c.state));
    if (c.restart != Restart::unseen) {
        EXPECT_EQ(blank(draw()), c.restart == Restart::yes);
    }
}

// The table covers each command's limits. Smoothing 59 stepped up twice stays at 60. Bars 300
// doubled to 600 is capped at 512. Bars already at 512 or 4 log nothing and do not restart. Line
// thickness is not saved, so those cases check only "visible":true.
const CommandCase kCases[] = {
    {"", "zephalo.toggle", false, {"Spectrum hidden"}, R"("visible":false)", Restart::unseen},
    {"", "zephalo.toggle", true, {"Spectrum hidden", "Spectrum visible"}, R"("visible":true)", Restart::no},
    {"", "zephalo.color_mode", false, {"Color mode: amplitude"}, R"("color_mode":"amplitude")", Restart::no},
    {R"({"color_mode":"theme"})",
     "zephalo.color_mode",
     false,
     {"Color mode: mesh"},
     R"("color_mode":"mesh")",
     Restart::no},
    {R"({"color_mode":"mesh"})",
     "zephalo.color_mode",
     false,
     {"Color mode: frequency"},
     R"("color_mode":"frequency")",
     Restart::no},
    {"", "zephalo.draw_mode", false, {"Draw mode: line"}, R"("draw_mode":"line")", Restart::no},
    {R"({"draw_mode":"dotted"})",
     "zephalo.draw_mode",
     false,
     {"Draw mode: bars"},
     R"("draw_mode":"bars")",
     Restart::no},
    {"", "zephalo.toggle_peaks", true, {"Peaks OFF", "Peaks ON"}, R"("show_peaks":true)", Restart::no},
    {R"({"smoothing":59})",
     "zephalo.sensitivity_up",
     true,
     {"Smoothing: 60.0 Hz", "Smoothing: 60.0 Hz"},
     R"("smoothing":60.000)",
     Restart::yes},
    {"", "zephalo.sensitivity_down", false, {"Smoothing: 10.0 Hz"}, R"("smoothing":10.000)", Restart::yes},
    {R"({"smoothing":1})",
     "zephalo.sensitivity_down",
     false,
     {"Smoothing: 0.5 Hz"},
     R"("smoothing":0.500)",
     Restart::yes},
    // Beyond the upper limit by configuration, a down step is one step only;
    // the state holds what the slider can show.
    {R"({"smoothing":100})",
     "zephalo.sensitivity_down",
     false,
     {"Smoothing: 98.0 Hz"},
     R"("smoothing":60.000)",
     Restart::yes},
    {"", "zephalo.bars_increase", false, {"Bars: 128"}, R"("num_bars":128)", Restart::yes},
    {R"({"num_bars":300})", "zephalo.bars_increase", false, {"Bars: 512"}, R"("num_bars":512)", Restart::yes},
    {R"({"num_bars":512})", "zephalo.bars_increase", false, {}, R"("num_bars":512)", Restart::no},
    {R"({"num_bars":5})", "zephalo.bars_decrease", false, {"Bars: 4"}, R"("num_bars":4)", Restart::yes},
    {R"({"num_bars":4})", "zephalo.bars_decrease", false, {}, R"("num_bars":4)", Restart::no},
    {"", "zephalo.opacity_up", true, {"Bar opacity: 100%", "Bar opacity: 100%"}, R"("bar_opacity":1.000)", Restart::no},
    {R"({"bar_opacity":0.15})",
     "zephalo.opacity_down",
     false,
     {"Bar opacity: 10%"},
     R"("bar_opacity":0.100)",
     Restart::no},
    {"", "zephalo.gravity_up", false, {"Peak gravity: 2.5"}, R"("peak_gravity":2.500)", Restart::yes},
    {R"({"peak_gravity":9.8})",
     "zephalo.gravity_up",
     false,
     {"Peak gravity: 10.0"},
     R"("peak_gravity":10.000)",
     Restart::yes},
    {R"({"peak_gravity":0})",
     "zephalo.gravity_down",
     false,
     {"Peak gravity: 0.0"},
     R"("peak_gravity":0.000)",
     Restart::yes},
    {"", "zephalo.line_thickness_up", false, {"Line thickness: 2.5 px"}, R"("visible":true)", Restart::no},
    {R"({"line_thickness":0.5})",
     "zephalo.line_thickness_down",
     false,
     {"Line thickness: 0.5 px"},
     R"("visible":true)",
     Restart::no},
    {R"({"line_thickness":20})",
     "zephalo.line_thickness_up",
     false,
     {"Line thickness: 20.0 px"},
     R"("visible":true)",
     Restart::no},
};

std::string case_name(const ::testing::TestParamInfo<CommandCase>& param) {
    // substr(8) drops the "zephalo." prefix, and the index keeps repeated commands apart, as in
    // "toggle_0" and "toggle_1".
    std::string name = std::string(param.param.id).substr(8) + "_" + std::to_string(param.index);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Zephalo, Commands, ::testing::ValuesIn(kCases), case_name);

class CommandTable : public ZephaloTest {};

// Compares the full command list in registration order, with ids and descriptions, and checks that
// no command has a key chord.
TEST_F(CommandTable, FourteenCommandsInOrderWithTheirDescriptionsAndNoChords) {
    start();
    const std::vector<std::pair<std::string, std::string>> want = {
        {"zephalo.toggle", "Show/hide zephalo"},
        {"zephalo.color_mode", "Cycle color mode (frequency/amplitude/solid/theme)"},
        {"zephalo.draw_mode", "Cycle draw mode (bars/line/dotted)"},
        {"zephalo.toggle_peaks", "Toggle peak hold indicators"},
        {"zephalo.sensitivity_up", "Increase smoothing speed"},
        {"zephalo.sensitivity_down", "Decrease smoothing speed"},
        {"zephalo.bars_increase", "Double the number of frequency bars"},
        {"zephalo.bars_decrease", "Halve the number of frequency bars"},
        {"zephalo.opacity_up", "Increase bar opacity"},
        {"zephalo.opacity_down", "Decrease bar opacity"},
        {"zephalo.gravity_up", "Increase peak fall gravity"},
        {"zephalo.gravity_down", "Decrease peak fall gravity"},
        {"zephalo.line_thickness_up", "Increase line thickness (line/dotted modes)"},
        {"zephalo.line_thickness_down", "Decrease line thickness (line/dotted modes)"},
    };
    std::vector<std::pair<std::string, std::string>> got;
    for (const Command& c : host().service<CommandRegistry>().all()) {
        got.emplace_back(c.id, c.description);
        EXPECT_TRUE(c.chord.empty()) << c.id;
    }
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kelvane::tests
