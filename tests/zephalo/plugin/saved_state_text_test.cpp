// zephalo's state texts as it has always written them read back to the values
// they were written from, and the writer still writes exactly them: the host
// keeps these texts across versions of the plug-in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zephalo/plugin/saved_state.h"

namespace kelvane::plugin::zephalo {
namespace {

// The lines of what a reading said, in order.
std::vector<std::string> said_lines(const std::vector<StateValueNote>& notes) {
    // Keeps only each note's line, so comparisons cover the wording and order of what was said;
    // change_it is checked on its own elsewhere.
    std::vector<std::string> lines;
    for (const StateValueNote& note : notes) lines.push_back(note.line);
    return lines;
}

// A state text as it was written, together with every value it must read back to.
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

// The rows cover every draw and colour mode and both ends of each range: fft_size 256 and 8192,
// bars 4 and 512, smoothing 0.5 and 60, gravity 0 and 10, opacities 0.1 to 1.
const WrittenState kWritten[] = {
    {R"({"visible":true,"fft_size":2048,"num_bars":64,"smoothing":12.000,"peak_gravity":2.000,"show_peaks":true,)"
     R"("draw_mode":"bars","color_mode":"frequency","bar_opacity":0.900,"background_opacity":0.000})",
     true, 2048, 64, 12.0f, 2.0f, true, DrawMode::bars, ColorMode::frequency, 0.9f, 0.0f},
    {R"({"visible":false,"fft_size":1024,"num_bars":32,"smoothing":12.000,"peak_gravity":2.000,"show_peaks":false,)"
     R"("draw_mode":"dotted","color_mode":"amplitude","bar_opacity":0.900,"background_opacity":0.000})",
     false, 1024, 32, 12.0f, 2.0f, false, DrawMode::dotted, ColorMode::amplitude, 0.9f, 0.0f},
    {R"({"visible":true,"fft_size":8192,"num_bars":512,"smoothing":0.500,"peak_gravity":10.000,"show_peaks":true,)"
     R"("draw_mode":"line","color_mode":"mesh","bar_opacity":1.000,"background_opacity":0.250})",
     true, 8192, 512, 0.5f, 10.0f, true, DrawMode::line, ColorMode::mesh, 1.0f, 0.25f},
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
        // Visible starts inverted, and the config starts dotted, theme and 512, so a row that is
        // read back to its values proves its text was actually read.
        bool visible = !c.visible;
        VisualizerConfig config;
        config.draw_mode = DrawMode::dotted;
        config.style.color_mode = ColorMode::theme;
        config.fft_size = 512;
        // Texts the writer produced must read back without a single note.
        EXPECT_EQ(said_lines(read_saved_state(c.text, visible, config)), std::vector<std::string>());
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
        // Writing the read values again must reproduce the text exactly.
        EXPECT_EQ(format_saved_state(visible, config), c.text);
    }
}

// Texts the plug-in did not write: a key is found only as a member followed
// directly by its colon, the quoted mode name after blanks.
TEST(SavedStateText, HandWrittenModeNamesReadAsTheyAlwaysDid) {
    // In the second case the strings "draw_mode" and "color_mode" appear as values, not keys, so
    // only the real draw_mode is read and the colour stays theme. In the third, the blank before
    // the colon hides draw_mode, while mesh is still read.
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
        (void)read_saved_state(c.text, visible, config);  // what it says is another test's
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
        (void)read_saved_state(c.text, visible, config);  // what it says is another test's
        EXPECT_EQ(config.draw_mode, c.draw) << c.text;
    }
}

// A value a state may not hold is held to what the Settings sliders show (the
// configuration's bounds where no slider shows it), and said with what is
// used instead; the default configuration is what it meets.
TEST(SavedStateText, ValuesOutOfRangeAreHeldAndSaid) {
    // field points to the float member to check; an empty said means no note may be given.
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
        {R"({"smoothing":61.5})", R"(Saved state key "smoothing": 61.5 is above 60; using 60)",
         &VisualizerConfig::smoothing, 60.0f},
        {R"({"smoothing":0.2})", R"(Saved state key "smoothing": 0.2 is below 0.5; using 0.5)",
         &VisualizerConfig::smoothing, 0.5f},
        {R"({"smoothing":-1})", R"(Saved state key "smoothing": -1 is below 0.5; using 0.5)",
         &VisualizerConfig::smoothing, 0.5f},
        {R"({"smoothing":0.5})", "", &VisualizerConfig::smoothing, 0.5f},
        {R"({"peak_gravity":1e999})", R"(Saved state key "peak_gravity": 1e999 is not a finite number; keeping 2)",
         &VisualizerConfig::peak_gravity, 2.0f},
    };
    for (const Case& c : cases) {
        bool visible = true;
        VisualizerConfig config;
        const std::vector<std::string> said = said_lines(read_saved_state(c.text, visible, config));
        // An empty said string expects no lines at all.
        EXPECT_EQ(said, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>()) << c.text;
        EXPECT_FLOAT_EQ(config.*c.field, c.value) << c.text;
    }
    bool visible = true;
    VisualizerConfig config;
    // Notes come in the reader's fixed key order (fft_size, num_bars, bar_opacity), not in the
    // order of the text. fft_size 300 keeps 2048, while the other two are clamped.
    EXPECT_EQ(said_lines(read_saved_state(R"({"num_bars":3,"bar_opacity":1.5,"fft_size":300})", visible, config)),
              (std::vector<std::string>{
                  R"(Saved state key "fft_size": 300 is not a power of two from 256 to 8192; keeping 2048)",
                  R"(Saved state key "num_bars": 3 is below 4; using 4)",
                  R"(Saved state key "bar_opacity": 1.5 is above 1; using 1)"}));
    EXPECT_EQ(config.num_bars, 4);
    EXPECT_FLOAT_EQ(config.style.bar_opacity, 1.0f);
    EXPECT_EQ(config.fft_size, 2048);
    // No slider shows the background's opacity: the configuration's 0 stands.
    EXPECT_EQ(said_lines(read_saved_state(R"({"bar_opacity":0.0,"background_opacity":0.0})", visible, config)),
              std::vector<std::string>{R"(Saved state key "bar_opacity": 0.0 is below 0.1; using 0.1)"});
    EXPECT_FLOAT_EQ(config.style.bar_opacity, 0.1f);
    EXPECT_FLOAT_EQ(config.style.background_opacity, 0.0f);
}

// A value of the wrong kind keeps the setting it would have changed (a mode
// the state cannot name gives the first mode, as it always did), and each is
// said with where the person changes that setting.
TEST(SavedStateText, ValuesOfTheWrongKindKeepTheirSettingAndAreSaid) {
    struct Case {
        const char* text;
        const char* said;
        std::string_view change_it;
        // Receives the config and visible flag after reading, to check the setting that was kept
        // or replaced.
        std::function<void(const VisualizerConfig&, bool visible)> check;
    };
    // 128.0 counts as a whole number, while 5.5 does not. An oversized integer is clamped to 512
    // rather than called not finite, and fft_size points to the configuration section instead of
    // Settings.
    const Case cases[] = {
        {R"({"num_bars":"128"})", R"(Saved state key "num_bars": "128" is not a number; keeping 64)", "in Settings",
         [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.num_bars, 64); }},
        {R"({"num_bars":5.5})", R"(Saved state key "num_bars": 5.5 is not a whole number; keeping 64)", "in Settings",
         [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.num_bars, 64); }},
        {R"({"num_bars":inf})", R"(Saved state key "num_bars": inf is not a finite number; keeping 64)", "in Settings",
         [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.num_bars, 64); }},
        {R"({"num_bars":1e999})", R"(Saved state key "num_bars": 1e999 is not a finite number; keeping 64)",
         "in Settings", [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.num_bars, 64); }},
        {R"({"num_bars":128.0})", "", "", [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.num_bars, 128); }},
        {R"({"num_bars":99999999999999999999999999999999999999999999})",
         R"(Saved state key "num_bars": 99999999999999999999999999999999999999999999 is above 512; using 512)",
         "in Settings", [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.num_bars, 512); }},
        {R"({"fft_size":1024.5})", R"(Saved state key "fft_size": 1024.5 is not a whole number; keeping 2048)",
         R"(in the configuration section "zephalo")",
         [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.fft_size, 2048); }},
        {R"({"bar_opacity":"x"})", R"(Saved state key "bar_opacity": "x" is not a number; keeping 0.9)", "in Settings",
         [](const VisualizerConfig& c, bool) { EXPECT_FLOAT_EQ(c.style.bar_opacity, 0.9f); }},
        {R"({"smoothing":fast})", R"(Saved state key "smoothing": fast is not a number; keeping 12)", "in Settings",
         [](const VisualizerConfig& c, bool) { EXPECT_FLOAT_EQ(c.smoothing, 12.0f); }},
        {R"({"show_peaks":"yes"})", R"(Saved state key "show_peaks": "yes" is not true or false; keeping true)",
         "in the panel's header", [](const VisualizerConfig& c, bool) { EXPECT_TRUE(c.show_peaks); }},
        {R"({"visible":1})", R"(Saved state key "visible": 1 is not true or false; keeping true)",
         "with the command zephalo.toggle", [](const VisualizerConfig&, bool visible) { EXPECT_TRUE(visible); }},
        {R"({"draw_mode":"sparkles"})",
         R"(Saved state key "draw_mode": "sparkles" is not one of "bars", "line", "dotted"; using "bars")",
         "in the panel's header", [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.draw_mode, DrawMode::bars); }},
        {R"({"draw_mode":2})", R"(Saved state key "draw_mode": 2 is not a text in double quotes; using "bars")",
         "in the panel's header", [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.draw_mode, DrawMode::bars); }},
        {R"({"color_mode":5})", R"(Saved state key "color_mode": 5 is not a text in double quotes; using "frequency")",
         "in the panel's header",
         [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.style.color_mode, ColorMode::frequency); }},
        {R"({"color_mode":"rainbow"})",
         R"(Saved state key "color_mode": "rainbow" is not one of "frequency", "amplitude", "solid", "theme", )"
         R"("mesh"; using "frequency")",
         "in the panel's header",
         [](const VisualizerConfig& c, bool) { EXPECT_EQ(c.style.color_mode, ColorMode::frequency); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool visible = true;
        VisualizerConfig config;
        // Starts from line and mesh, so a mode that falls back to "bars" or "frequency" is shown
        // to have been replaced rather than kept.
        config.draw_mode = DrawMode::line;
        config.style.color_mode = ColorMode::mesh;
        const std::vector<StateValueNote> notes = read_saved_state(c.text, visible, config);
        EXPECT_EQ(said_lines(notes), *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>());
        // change_it is checked only when something was said; the accepted 128.0 case gives no
        // note.
        if (!notes.empty()) {
            EXPECT_EQ(notes.front().change_it, c.change_it);
        }
        c.check(config, visible);
    }
}

// A configured value beyond a slider is written within it: the state reads
// back to what it says, without a word.
TEST(SavedStateText, AStateIsWrittenWithinWhatItMayHold) {
    // Each value lies outside what a state may hold: gravity 25 is above 10, smoothing 120 above
    // 60, and opacity 0 below 0.1.
    VisualizerConfig config;
    config.peak_gravity = 25.0f;
    config.smoothing = 120.0f;
    config.style.bar_opacity = 0.0f;
    const std::string text = format_saved_state(true, config);
    // The writer clamps them to 60, 10 and 0.1, so the text it writes reads back with no note.
    EXPECT_NE(text.find(R"("smoothing":60.000,"peak_gravity":10.000)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("bar_opacity":0.100)"), std::string::npos) << text;
    bool visible = false;
    VisualizerConfig again;
    EXPECT_EQ(said_lines(read_saved_state(text, visible, again)), std::vector<std::string>());
}

}  // namespace
}  // namespace kelvane::plugin::zephalo
