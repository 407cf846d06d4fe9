// zephalo's state texts as it has always written them read back to the values
// they were written from, and the writer still writes exactly them: the host
// keeps these texts across versions of the plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        EXPECT_EQ(read_saved_state(c.text, visible, config), std::vector<std::string>());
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
        (void)read_saved_state(c.text, visible, config);  // mode names are not ranged: nothing to say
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
        (void)read_saved_state(c.text, visible, config);  // mode names are not ranged: nothing to say
        EXPECT_EQ(config.draw_mode, c.draw) << c.text;
    }
}

// A value a state may not hold is held to its bounds, and said with what is
// used instead; the default configuration is what it meets.
TEST(SavedStateText, ValuesOutOfRangeAreHeldAndSaid) {
    struct Case {
        const char* text;
        const char* said;
        float VisualizerConfig::*field;
        float value;
    };
    const Case cases[] = {
        {R"({"peak_gravity":1e30})", R"(Saved state key "peak_gravity": 1e30 is above 10; using 10)",
         &VisualizerConfig::peak_gravity, 10.0f},
        {R"({"peak_gravity":-4})", R"(Saved state key "peak_gravity": -4 is below 0; using 0)",
         &VisualizerConfig::peak_gravity, 0.0f},
        {R"({"smoothing":61.5})", "", &VisualizerConfig::smoothing, 61.5f},
        {R"({"smoothing":0})", R"(Saved state key "smoothing": 0 is below 0.1; using 0.1)",
         &VisualizerConfig::smoothing, 0.1f},
        {R"({"smoothing":fast})", R"(Saved state key "smoothing": fast is not a number; using 0.1)",
         &VisualizerConfig::smoothing, 0.1f},
        {R"({"peak_gravity":1e999})", R"(Saved state key "peak_gravity": 1e999 is not a finite number; keeping 2)",
         &VisualizerConfig::peak_gravity, 2.0f},
    };
    for (const Case& c : cases) {
        bool visible = true;
        VisualizerConfig config;
        const std::vector<std::string> said = read_saved_state(c.text, visible, config);
        EXPECT_EQ(said, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>()) << c.text;
        EXPECT_FLOAT_EQ(config.*c.field, c.value) << c.text;
    }
    bool visible = true;
    VisualizerConfig config;
    EXPECT_EQ(read_saved_state(R"({"num_bars":3,"bar_opacity":1.5,"fft_size":300})", visible, config),
              (std::vector<std::string>{
                  R"(Saved state key "fft_size": 300 is not a power of two from 256 to 8192; keeping 2048)",
                  R"(Saved state key "num_bars": 3 is below 4; using 4)",
                  R"(Saved state key "bar_opacity": 1.5 is above 1; using 1)"}));
    EXPECT_EQ(config.num_bars, 4);
    EXPECT_FLOAT_EQ(config.style.bar_opacity, 1.0f);
    EXPECT_EQ(config.fft_size, 2048);
}

// A configured peak gravity beyond the slider is written within it: the state
// reads back to what it says, without a word.
TEST(SavedStateText, AStateIsWrittenWithinWhatItMayHold) {
    VisualizerConfig config;
    config.peak_gravity = 25.0f;
    config.smoothing = 120.0f;
    const std::string text = format_saved_state(true, config);
    EXPECT_NE(text.find(R"("smoothing":120.000,"peak_gravity":10.000)"), std::string::npos) << text;
    bool visible = false;
    VisualizerConfig again;
    EXPECT_EQ(read_saved_state(text, visible, again), std::vector<std::string>());
}

}  // namespace
}  // namespace kelvane::plugin::zephalo
