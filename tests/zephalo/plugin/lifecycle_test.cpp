// zephalo inside the development host: start-up and its failure paths,
// shut-down, and the frame step (capture reads, diagnostics, hidden state,
// what reaches the canvas).
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <regex>

#include "tests/support/stderr_capture.h"
#include "tests/zephalo/canvas_probe.h"
#include "tests/zephalo/zephalo_fixture.h"

namespace kelvane::tests {
namespace {

using ::kelvane::test_support::StderrCapture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The error line expected from both capture failures, the missing open entry and the refused open,
// so the two cases share one text.
constexpr const char* kCaptureError = "Host audio capture is unavailable or permission was denied";
// The notification as notice_texts renders it: the level, then ": ", then the message.
constexpr const char* kCaptureNotice =
    "error: The spectrum cannot be shown: the host's audio capture is unavailable or permission was denied. Allow "
    "Kelvane to record sound, then load zephalo again";

// Put in place of create_widget_panel in the panel_refused case; it returns -1 for every argument,
// so each panel request the plug-in makes fails.
int32_t refuse_panel(KelvaneHost*, const char*, float, const char*) {
    return -1;
}

// One start-up scenario: how the host is prepared (configuration, table edit, capture refusal, GL)
// and what must be seen after init and again after unload. The defaults describe a start that
// succeeds with nothing logged.
struct StartCase {
    const char* name;
    std::string config;
    TableAdjust adjust;
    bool refuse_capture = false;
    bool gl = true;
    int32_t init_result = 0;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    std::vector<std::string> calls;                 // capture calls by the end of init
    std::vector<std::string> calls_after_shutdown;  // ... and by the end of shutdown
    std::vector<std::string> notices;               // what the person is shown
};

// Joins each notification's level and message with ": ", so expectations read like "error: ...".
std::vector<std::string> notice_texts(kelvane::devhost::Host& host) {
    std::vector<std::string> texts;
    for (const auto& n : host.service<LogBook>().notifications()) texts.push_back(n.level + ": " + n.message);
    return texts;
}

class StartUp : public ZephaloTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, ReportsAndCleansUpAsItShould) {
    const StartCase& c = GetParam();
    // Both host settings are made before start(), because start() runs the plug-in's init.
    options.gl = c.gl;
    capture().refuse_open(c.refuse_capture);
    Plugin& p = start(c.config, c.adjust);
    EXPECT_EQ(p.init_result(), c.init_result);
    EXPECT_EQ(error_lines(), c.errors);
    EXPECT_EQ(info_lines(), c.infos);
    EXPECT_EQ(capture_calls(), c.calls);
    EXPECT_EQ(notice_texts(host()), c.notices);

    // Only a successful init that logged exactly the initialized line counts as running. Example:
    // "disabled" returns 0 but logs "Plugin disabled in config", so running is false and the
    // plug-in is inert.
    const bool running = c.init_result == 0 && c.infos == std::vector<std::string>{"Zephalo visualizer initialized"};
    // A running plug-in leaves 14 commands and one panel behind; every failing or disabled start
    // must leave none.
    EXPECT_EQ(host().service<CommandRegistry>().all().size(), running ? 14u : 0u);
    EXPECT_EQ(host().service<PanelRegistry>().panels().size(), running ? 1u : 0u);
    // Among the listed cases only "disabled" gets here: init succeeded but nothing was set up, so
    // frames, save and load must still be answered.
    if (c.init_result == 0 && !running) {
        // Inert: every entry returns at once, the saved state is empty.
        host().frames().run(2, kFrame);
        EXPECT_EQ(host().calls().save_state(p, 1), std::string("{}"));
        EXPECT_TRUE(host().calls().load_state(p, 1, R"({"visible":false})"));
    }

    // Unloading runs shutdown: the capture log must now match calls_after_shutdown, only a running
    // plug-in adds its shut-down line, and no error may be added.
    host().roster().unload(p);
    EXPECT_EQ(capture_calls(), c.calls_after_shutdown);
    std::vector<std::string> infos = c.infos;
    if (running) infos.push_back("Zephalo visualizer shut down");
    EXPECT_EQ(info_lines(), infos);
    EXPECT_EQ(error_lines(), c.errors);
}

// Builds a default StartCase, names it and lets the lambda change only the fields that differ, so
// each case lists just its departures from a clean start.
template <class Edit>
StartCase start_case(const char* name, Edit edit) {
    StartCase c;
    c.name = name;
    edit(c);
    return c;
}

std::vector<StartCase> start_cases() {
    return {
        start_case("disabled",
                   [](StartCase& c) {
                       c.config = R"({"enabled":false})";
                       c.infos = {"Plugin disabled in config"};
                       c.notices = {
                           "info: The spectrum is turned off in the configuration (\"enabled\": false in the "
                           "section \"zephalo\"); set it to true to show it"};
                   }),
        start_case("no_capture_entry",
                   [](StartCase& c) {
                       // With no capture open entry in the host table, no capture call is ever
                       // made, so both capture logs stay empty.
                       c.adjust = [](KelvaneHostTable& t) { t.audio_capture_open = nullptr; };
                       c.init_result = -1;
                       c.errors = {kCaptureError};
                       c.notices = {kCaptureNotice};
                   }),
        start_case("capture_refused",
                   [](StartCase& c) {
                       // The open is attempted and answers 0, so no handle exists; nothing is
                       // started or closed, and shutdown adds no call.
                       c.refuse_capture = true;
                       c.init_result = -1;
                       c.errors = {kCaptureError};
                       c.notices = {kCaptureNotice};
                       c.calls = c.calls_after_shutdown = {"open -> 0"};
                   }),
        start_case("no_gl",
                   [](StartCase& c) {
                       // Both capture logs stay empty here, so the GL failure ends init before the
                       // capture is opened.
                       c.gl = false;
                       c.init_result = -1;
                       c.errors = {"Failed to load GL function pointers"};
                       c.notices = {"error: The spectrum cannot be shown: OpenGL could not be loaded"};
                   }),
        start_case("panel_refused",
                   [](StartCase& c) {
                       // The capture is already opened and started when the panel is refused, so
                       // it must be closed during init.
                       c.adjust = [](KelvaneHostTable& t) { t.create_widget_panel = refuse_panel; };
                       c.init_result = -1;
                       // Once from the panel, once from start-up.
                       c.errors = {"Failed to create widget panel", "Failed to create widget panel"};
                       c.notices = {"error: The spectrum cannot be shown: the host refused to create its panel"};
                       // Closed without a stop: it was never read from.
                       c.calls = c.calls_after_shutdown = {"open -> 1", "start 1", "close 1"};
                   }),
        start_case("normal",
                   [](StartCase& c) {
                       // A clean start opens and starts handle 1; shutdown then stops and closes
                       // it, in that order.
                       c.infos = {"Zephalo visualizer initialized"};
                       c.calls = {"open -> 1", "start 1"};
                       c.calls_after_shutdown = {"open -> 1", "start 1", "stop 1", "close 1"};
                   }),
    };
}

// Each case's name becomes the test's suffix, so the names must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Zephalo, StartUp, ::testing::ValuesIn(start_cases()),
                         [](const ::testing::TestParamInfo<StartCase>& param) { return param.param.name; });

class Frames : public ZephaloTest {};

// Keeps only the frame diagnostics from captured stderr, in order, and ignores all other output;
// dt is matched as digits and points.
std::vector<std::string> frame_lines(const std::string& text) {
    std::vector<std::string> out;
    static const std::regex line(R"(\[zephalo\] on_frame samples=\d+ dt=[0-9.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        out.push_back(it->str());
    }
    return out;
}

// The frame counter belongs to the loaded library, not to a plug-in instance, so four lines in all
// appear across the plug-ins started in this test.
TEST_F(Frames, DiagnosticLineOnlyForTheFirstFourFramesOfTheLibrary) {
    const std::string path = std::string(KELVANE_PLUGIN_DIR) + "/zephalo.so";
    // RTLD_NOLOAD returns null only if the library is not loaded yet; an earlier load in this
    // process would have advanced the counter and shifted every expected line.
    ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library must be fresh for this test";
    // Held open so the library (and its frame counter) outlives the first plug-in.
    void* keep = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keep, nullptr);
    StderrCapture err;
    // The first plug-in runs no frames. The second prints two lines at 0.02 s. The third runs five
    // frames, but only its first two print, because the counter reaches four.
    host().roster().unload(start());
    Plugin& first = start();
    host().frames().run(2, 0.02);
    host().roster().unload(first);
    start();
    host().frames().run(5, kFrame);
    // 48 kHz: 960 samples in 20 ms, 800 in 1/60 s; the second capture starts empty.
    EXPECT_THAT(frame_lines(err.text()),
                ElementsAre("[zephalo] on_frame samples=960 dt=0.020", "[zephalo] on_frame samples=1920 dt=0.020",
                            "[zephalo] on_frame samples=800 dt=0.017", "[zephalo] on_frame samples=1600 dt=0.017"));
    // Drops the extra reference taken above.
    dlclose(keep);
}

// With fft_size 1024 every read asks for 2048 samples. At 800 samples a frame the host has 800,
// then 1600, then 2400 available, and the third answer is held to the 2048 asked for.
TEST_F(Frames, EachFrameReadsTheNewestSamplesIntoTwoTransformsOfBuffer) {
    start(R"({"fft_size":1024})");
    host().frames().run(3, kFrame);
    EXPECT_THAT(capture_calls(), ElementsAre("open -> 1", "start 1", "read 1 2048 -> 800", "read 1 2048 -> 1600",
                                             "read 1 2048 -> 2048"));
}

// While hidden, a frame must make no capture read and draw nothing, and a command that changes the
// header must leave its label as it was until the panel is shown again.
TEST_F(Frames, HiddenReadsNothingDrawsNothingAndLeavesThePanelAlone) {
    start();
    host().frames().run(3, kFrame);
    ASSERT_FALSE(blank(draw()));
    WidgetHandle peaks_label = find("peaks:on", WidgetKind::label);

    ASSERT_TRUE(host().calls().run_command("zephalo.toggle"));
    // The count is taken after hiding, so only the hidden frames are compared.
    const size_t calls = capture_calls().size();
    ASSERT_TRUE(host().calls().run_command("zephalo.toggle_peaks"));
    host().frames().run(3, kFrame);
    EXPECT_EQ(capture_calls().size(), calls);
    EXPECT_EQ(widget(peaks_label).text, "peaks:on");
    EXPECT_TRUE(blank(draw()));

    ASSERT_TRUE(host().calls().run_command("zephalo.toggle"));
    // A single frame after showing again makes exactly one read, and the peaks label catches up
    // with the toggle made while hidden.
    host().frames().run(kFrame);
    EXPECT_EQ(capture_calls().size(), calls + 1);
    EXPECT_EQ(widget(peaks_label).text, "peaks:off");
    EXPECT_FALSE(blank(draw()));
}

TEST_F(Frames, ASineDrawsItsBarAndLeavesFarBarsEmpty) {
    start();
    host().frames().run(4, kToneFrame);
    CanvasImage image = draw();
    // The sine's bar must fill more than three quarters of the canvas height.
    EXPECT_GT(drawn_height(image, bar_centre_x(kSineBar, 64)), kCanvasHeight * 3 / 4);
    // The window's leakage lifts the neighbours, and float noise the lowest bins a little.
    EXPECT_LT(drawn_height(image, bar_centre_x(2, 64)), kCanvasHeight / 8);
    // Bars far from the tone must draw nothing at all.
    for (int far : {30, 40, 63}) EXPECT_EQ(drawn_height(image, bar_centre_x(far, 64)), 0) << "bar " << far;
}

TEST_F(Frames, SilenceDrawsTheLowIdleWaveOverEveryBar) {
    source = CaptureSource::silent();
    start();
    // With the program's 200-pixel canvas, 2 % and 8 % of the height are 4 and 16 pixels; the
    // bounds 3 and 17 leave one pixel either side.
    host().frames().run(40, kFrame);
    CanvasImage image = draw();
    for (int bar = 0; bar < 64; ++bar) {
        const int h = drawn_height(image, bar_centre_x(bar, 64));
        // The wave stays between 2 % and 8 % of the height, and so do its peaks.
        EXPECT_GE(h, 3) << "bar " << bar;
        EXPECT_LE(h, 17) << "bar " << bar;
    }
}

TEST_F(Frames, AHostReportingMoreThanItCouldWriteIsHeldToTheBuffer) {
    start();
    // The host claims 16384 samples while writing only the 4096 asked for; the log shows both
    // numbers, and the spectrum must be built from the 4096 actually written.
    capture().report_count(4 * 4096);
    host().frames().run(3, kToneFrame);  // the analyser would read far past the buffer here
    EXPECT_EQ(capture_calls().back(), "read 1 4096 -> 16384 (wrote 4096)");
    EXPECT_GT(drawn_height(draw(), bar_centre_x(kSineBar, 64)), kCanvasHeight * 3 / 4);

    // After 60 frames with a negative count the sine's bar falls to the idle wave's height, and
    // bar 40 still shows the wave.
    capture().report_count(-7);  // counts as no samples: the idle wave takes over
    host().frames().run(60, kFrame);
    CanvasImage idle = draw();
    EXPECT_LE(drawn_height(idle, bar_centre_x(kSineBar, 64)), 17);
    EXPECT_GE(drawn_height(idle, bar_centre_x(40, 64)), 3);
}

TEST_F(Frames, SamplesThatAreNotNumbersDoNotPoisonTheSpectrum) {
    start();
    // The first two reads are all NaN and then all infinity; three tone frames later the sine's
    // bar must be back above three quarters, so neither value may stay in the smoothed spectrum.
    capture().queue_read(CaptureRead::given(std::vector<float>(4096, std::numeric_limits<float>::quiet_NaN())));
    capture().queue_read(CaptureRead::given(std::vector<float>(4096, std::numeric_limits<float>::infinity())));
    host().frames().run(5, kToneFrame);
    EXPECT_GT(drawn_height(draw(), bar_centre_x(kSineBar, 64)), kCanvasHeight * 3 / 4);
}

}  // namespace
}  // namespace kelvane::tests
