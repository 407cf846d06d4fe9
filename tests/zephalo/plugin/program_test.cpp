// zephalo in the kelvane-devhost program, as a person runs it: a tone on the
// capture, the panel's tree, and the canvas saved as PNG files.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <gmock/gmock.h>

#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/zephalo/canvas_probe.h"

namespace kelvane::tests {
namespace {

using devhost::CanvasImage;
using kelvane::test_support::ChildResult;
using ::testing::HasSubstr;

// Runs the real kelvane-devhost program as a child process in a fresh temporary directory per
// test; the directory and every file written there are removed in TearDown.
class Program : public ::testing::Test {
protected:
    void SetUp() override { dir_ = kelvane::test_support::make_temp_dir(); }
    void TearDown() override { kelvane::test_support::remove_tree(dir_); }

    // Writes the script to script.txt in the test's directory and puts the executable, the plug-in
    // path and the script option before the test's own arguments. The child runs with that
    // directory as its working directory.
    ChildResult run(std::vector<std::string> args, const std::string& script) {
        std::ofstream(dir_ + "/script.txt") << script;
        args.insert(args.begin(), {KELVANE_DEVHOST_EXE, "--plugin", std::string(KELVANE_PLUGIN_DIR) + "/zephalo.so",
                                   "--script", dir_ + "/script.txt"});
        return kelvane::test_support::run_child(args, {}, dir_);
    }
    CanvasImage png(const std::string& name) {
        CanvasImage image;
        int channels = 0;
        // The last argument 4 makes stb return RGBA whatever the file stores; a file that cannot
        // be read fails the test and gives an empty image.
        stbi_uc* pixels = stbi_load((dir_ + "/" + name).c_str(), &image.width, &image.height, &channels, 4);
        EXPECT_NE(pixels, nullptr) << name;
        if (pixels) {
            // The size_t casts keep width × height × 4 from overflowing int on large images.
            image.rgba.assign(pixels,
                              pixels + static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
            stbi_image_free(pixels);
        }
        return image;
    }

    std::string dir_;
};

TEST_F(Program, ATonesBarShowsOnTheSavedCanvasAndSilenceTheIdleWave) {
    // The script prints the panel's tree, saves the canvas with the tone playing, switches the
    // capture to silence, runs 60 more frames and saves the canvas again.
    ChildResult r = run({"--capture", "sine:1000", "--frame-time", "0.05", "--frames", "20"},
                        "tree 0\n"
                        "canvas canvas: " +
                            dir_ +
                            "/tone.png\n"
                            "capture silence\n"
                            "frames 60\n"
                            "canvas canvas: " +
                            dir_ + "/silence.png\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("loaded zephalo 0.1.0"));
    EXPECT_THAT(r.out, HasSubstr("body: canvas #8 400x200 on: draw canvas_event"));
    EXPECT_THAT(r.out, HasSubstr("label #10 \"64 bars\" style=3"));
    // 2400 samples in a 0.05 s frame is 48 000 samples a second.
    EXPECT_THAT(r.err, HasSubstr("[zephalo] on_frame samples=2400 dt=0.050\n"));

    const CanvasImage tone = png("tone.png");
    ASSERT_EQ(tone.width, kCanvasWidth);
    ASSERT_EQ(tone.height, kCanvasHeight);
    EXPECT_GT(drawn_height(tone, bar_centre_x(13, 64)), kCanvasHeight * 3 / 4);  // 1 kHz
    for (int far : {30, 40, 63}) EXPECT_LT(drawn_height(tone, bar_centre_x(far, 64)), kCanvasHeight / 8) << far;

    const CanvasImage silence = png("silence.png");
    for (int bar : {0, 13, 40, 63}) {
        const int h = drawn_height(silence, bar_centre_x(bar, 64));
        EXPECT_GE(h, 3) << bar;
        EXPECT_LE(h, 17) << bar;
    }
}

// A bad command-line option ends the program with exit code 2 before the plug-in loads; a bad
// script command ends it with 1.
TEST_F(Program, AnUnknownCaptureSourceIsRefusedBeforeAnythingLoads) {
    ChildResult r = run({"--capture", "sine:0"}, "");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_THAT(r.err, HasSubstr("--capture: the sine's frequency is a number of Hz above 0 and below 24000"));
    r = run({}, "capture noise\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("a capture source is silence or sine[:HZ[:AMPLITUDE]], not \"noise\""));
}

// The saved numbers are strings, so each setting keeps its default: 64 bars, smoothing 12 and
// opacity 0.9.
TEST_F(Program, ASavedNumberThatHoldsNoDigitsKeepsItsSetting) {
    ChildResult r = run({},
                        "load-state zephalo 1 {\"num_bars\":\"many\",\"smoothing\":\"fast\",\"bar_opacity\":\"\"}\n"
                        "save-state zephalo 1\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(R"("num_bars":64,"smoothing":12.000,)"));
    EXPECT_THAT(r.out, HasSubstr(R"("bar_opacity":0.900,)"));
}

}  // namespace
}  // namespace kelvane::tests
