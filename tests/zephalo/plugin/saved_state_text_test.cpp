// zephalo's state texts as it has always written them read back to the values
// they were written from, and the writer still writes exactly them: the host
// keeps these texts across versions of the plug-in.
#include <gtest/gtest.h>

#include <string>

#include "zephalo/plugin/saved_state.h"

namespace kelvane::plugin::zephalo {
namespace {

struct WrittenState {
    std::string text;
    bool visible;
    int32_t fft_size;
    int32_t num_bars;
    float smoothing;
    float peak_gravity;
    bool show_peaks;
    DrawMode draw_mode;
    ColorMode color_mode;
    float bar_opacity;
    float background_opacity;
};

const WrittenState kWritten[] = {
    {R"({"visible":true,"fft_size":2048,"num_bars":64,"smoothing":12.000,"peak_gravity":2.000,"show_peaks":true,)"
     R"("draw_mode":"bars","color_mode":"frequency","bar_opacity":0.900,"background_opacity":0.000})",
     true, 2048, 64, 12.0f, 2.0f, true, DrawMode::bars, ColorMode::frequency, 0.9f, 0.0f},
    {R"({"visible":false,"fft_size":1024,"num_bars":32,"smoothing":12.000,"peak_gravity":2.000,"show_peaks":false,)"
     R"("draw_mode":"dotted","color_mode":"amplitude","bar_opacity":0.900,"background_opacity":0.000})",
     false, 1024, 32, 12.0f, 2.0f, false, DrawMode::dotted, ColorMode::amplitude, 0.9f, 0.0f},
    {R"({"visible":true,"fft_size":8192,"num_bars":512,"smoothing":0.100,"peak_gravity":10.000,"show_peaks":true,)"
     R"("draw_mode":"line","color_mode":"mesh","bar_opacity":1.000,"background_opacity":0.250})",
     true, 8192, 512, 0.1f, 10.0f, true, DrawMode::line, ColorMode::mesh, 1.0f, 0.25f},
    {R"({"visible":true,"fft_size":256,"num_bars":4,"smoothing":60.000,"peak_gravity":0.000,"show_peaks":true,)"
     R"("draw_mode":"bars","color_mode":"solid","bar_opacity":0.100,"background_opacity":1.000})",
     true, 256, 4, 60.0f, 0.0f, true, DrawMode::bars, ColorMode::solid, 0.1f, 1.0f},
    {R"({"visible":true,"fft_size":4096,"num_bars":128,"smoothing":7.250,"peak_gravity":4.500,"show_peaks":false,)"
     R"("draw_mode":"line","color_mode":"theme","bar_opacity":0.500,"background_opacity":0.000})",
     true, 4096, 128, 7.25f, 4.5f, false, DrawMode::line, ColorMode::theme, 0.5f, 0.0f},
};

TEST(SavedStateText, TextsWrittenBeforeReadBackToTheirValuesAndAreWrittenAgain) {
    for (const WrittenState& c : kWritten) {
        SCOPED_TRACE(c.text);
        bool visible = !c.visible;
        VisualizerConfig config;
        config.draw_mode = DrawMode::dotted;
        config.style.color_mode = ColorMode::theme;
        config.fft_size = 512;
        read_saved_state(c.text, visible, config);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(config.fft_size, c.fft_size);
        EXPECT_EQ(config.num_bars, c.num_bars);
        EXPECT_FLOAT_EQ(config.smoothing, c.smoothing);
        EXPECT_FLOAT_EQ(config.peak_gravity, c.peak_gravity);
        EXPECT_EQ(config.show_peaks, c.show_peaks);
        EXPECT_EQ(config.draw_mode, c.draw_mode);
        EXPECT_EQ(config.style.color_mode, c.color_mode);
        EXPECT_FLOAT_EQ(config.style.bar_opacity, c.bar_opacity);
        EXPECT_FLOAT_EQ(config.style.background_opacity, c.background_opacity);
        EXPECT_EQ(format_saved_state(visible, config), c.text);
    }
}

// Texts the plug-in did not write: a key is found only as a member followed
// directly by its colon, the quoted mode name after blanks.
TEST(SavedStateText, HandWrittenModeNamesReadAsTheyAlwaysDid) {
    struct Case {
        const char* text;
        DrawMode draw;
        ColorMode color;
    };
    const Case cases[] = {
        {R"({"draw_mode": "line","color_mode":	"solid"})", DrawMode::line, ColorMode::solid},
        {R"({"x":"draw_mode","draw_mode":"dotted","y":"color_mode"})", DrawMode::dotted, ColorMode::theme},
        {R"({"draw_mode" :"line","color_mode":"mesh"})", DrawMode::bars, ColorMode::mesh},
        {R"({"draw_mode":"","color_mode":"amplitude"})", DrawMode::bars, ColorMode::amplitude},
        {R"({"draw_mode":"line)", DrawMode::bars, ColorMode::theme},
        {R"({"draw_mode":"li\"ne"})", DrawMode::bars, ColorMode::theme},
    };
    for (const Case& c : cases) {
        bool visible = true;
        VisualizerConfig config;
        config.draw_mode = DrawMode::bars;
        config.style.color_mode = ColorMode::theme;
        read_saved_state(c.text, visible, config);
        EXPECT_EQ(config.draw_mode, c.draw) << c.text;
        EXPECT_EQ(config.style.color_mode, c.color) << c.text;
    }
}

// What this reader once read otherwise: a name's escapes were kept as
// written, and a value that is no string let the next quoted text stand in.
TEST(SavedStateText, ModeNamesAreJsonStrings) {
    struct Case {
        const char* text;
        DrawMode draw;
    };
    const Case cases[] = {
        {R"({"draw_mode":"l\u0069ne"})", DrawMode::line},
        {R"({"draw_mode":"dott\u0065d"})", DrawMode::dotted},
        {R"({"draw_mode":0,"line":1})", DrawMode::bars},
    };
    for (const Case& c : cases) {
        bool visible = true;
        VisualizerConfig config;
        config.draw_mode = DrawMode::dotted;
        read_saved_state(c.text, visible, config);
        EXPECT_EQ(config.draw_mode, c.draw) << c.text;
    }
}

}  // namespace
}  // namespace kelvane::plugin::zephalo
