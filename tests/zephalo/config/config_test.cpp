/*
 * Tests the reading of zephalo's JSON configuration section and the colour helpers beside it.
 * read_config is driven by a table of texts, each paired with a checker of the resulting
 * VisualizerConfig, then by parameterised cases that pass a reporting callback and expect exactly
 * one line with the fallback in force, and by tests that usable values stay unreported while
 * unread keys are named. parse_color, sample_gradient, lerp_color and the mode-name functions are
 * checked against traced numbers, every colour through expect_color's tolerance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "zephalo/config/visualizer_config.h"

namespace kelvane::plugin::zephalo {
namespace {

// A tolerance of 0.002 covers 8-bit channels divided by 255: #f80 expands 8 to 0x88 = 136, and 136
// / 255 = 0.5333 passes as 0.533. Alpha defaults to 1 because most colours checked here carry
// none.
void expect_color(const Rgba& c, float r, float g, float b, float a = 1.0f) {
    EXPECT_NEAR(c.r, r, 0.002f);
    EXPECT_NEAR(c.g, g, 0.002f);
    EXPECT_NEAR(c.b, b, 0.002f);
    EXPECT_NEAR(c.a, a, 0.002f);
}

// Serves as the checker for every text that must leave all settings alone, whether the whole
// section is rejected or each key is ignored for its type, so it compares each field with its
// expected default.
void expect_defaults(const VisualizerConfig& c) {
    const VisualizerConfig d;
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(c.fft_size, 2048);
    EXPECT_EQ(c.num_bars, 64);
    EXPECT_FLOAT_EQ(c.smoothing, 12.0f);
    EXPECT_FLOAT_EQ(c.peak_gravity, 2.0f);
    EXPECT_TRUE(c.show_peaks);
    EXPECT_EQ(c.draw_mode, DrawMode::bars);
    EXPECT_FLOAT_EQ(c.line_thickness, 2.0f);
    EXPECT_FLOAT_EQ(c.dot_spacing, 6.0f);
    EXPECT_EQ(c.position, "bottom");
    EXPECT_EQ(c.size, 8);
    EXPECT_EQ(c.style.color_mode, ColorMode::frequency);
    EXPECT_FLOAT_EQ(c.style.bar_opacity, 0.9f);
    EXPECT_FLOAT_EQ(c.style.background_opacity, 0.0f);
    ASSERT_EQ(c.style.gradient.size(), 5u);
    EXPECT_FLOAT_EQ(c.style.gradient[1].position, 0.25f);
    expect_color(c.style.gradient[1].color, 1.0f, 0.62f, 0.392f);
    expect_color(c.style.solid_color, 0.478f, 0.635f, 0.969f);
    expect_color(c.style.peak_color, 0.753f, 0.792f, 0.961f);
    // The six theme colours default to palette entries 1, 3, 2, 6, 4 and 5 in that order; later
    // cases rely on slot 3 still holding entry 6 when fewer indices are given.
    for (size_t i = 0; i < 6; ++i) {
        const int palette[] = {1, 3, 2, 6, 4, 5};
        const Rgba& want = ANSI_PALETTE[static_cast<size_t>(palette[i])];
        expect_color(c.style.theme_colors[i], want.r, want.g, want.b);
    }
}

// A row of the table: a label shown through SCOPED_TRACE, the section text, and a checker run on
// what read_config returns.
struct ConfigCase {
    const char* name;
    std::string json;
    std::function<void(const VisualizerConfig&)> check;
};

TEST(ReadConfig, KeysBoundsAndFallBacks) {
    // Kept so the float-max case can test exact equality: a value at the float limit is taken as
    // is, while 1e39, beyond it, is handled per key.
    const float kFloatMax = std::numeric_limits<float>::max();
    // Whole texts that are not a JSON object give the defaults; inside an object each key is
    // judged alone. Integers must be written without a fraction (512.0 and 64.5 are refused) and
    // are bounded at full width before narrowing, so 4294967300 bars clamps to 512 rather than
    // wrapping to 4. fft_size falls back to 2048 outside the powers of two 256 to 8192, while
    // num_bars and size clamp. A number too large for float falls back for smoothing, gravity and
    // dot_spacing but clamps for line_thickness and bar_opacity.
    const std::vector<ConfigCase> cases = {
        {"empty text", "", expect_defaults},
        {"not JSON", "{\"num_bars\": 12", expect_defaults},
        {"an array", "[1, 2, 3]", expect_defaults},
        {"a string", "\"num_bars\"", expect_defaults},
        {"a number", "42", expect_defaults},
        {"null", "null", expect_defaults},
        {"empty object", "{}", expect_defaults},
        {"every key of a wrong type",
         R"({"enabled":"false","num_bars":"64","show_peaks":0,"peak_gravity":"1","smoothing":null,"fft_size":true,
             "draw_mode":1,"line_thickness":[3],"dot_spacing":{},"position":5,"size":"9","color_mode":4,
             "solid_color":16711680,"peak_color":true,"bar_opacity":"1","background_opacity":false,
             "mesh_color_a":1,"gradient":{"position":0},"theme_color_indices":"123"})",
         expect_defaults},
        {"fft_size 1000 is not a power of two", R"({"fft_size":1000})", [](auto& c) { EXPECT_EQ(c.fft_size, 2048); }},
        {"fft_size 16384 is too large", R"({"fft_size":16384})", [](auto& c) { EXPECT_EQ(c.fft_size, 2048); }},
        {"fft_size 128 is too small", R"({"fft_size":128})", [](auto& c) { EXPECT_EQ(c.fft_size, 2048); }},
        {"fft_size 512.0 is no integer", R"({"fft_size":512.0})", [](auto& c) { EXPECT_EQ(c.fft_size, 2048); }},
        {"fft_size 512 is taken", R"({"fft_size":512})", [](auto& c) { EXPECT_EQ(c.fft_size, 512); }},
        {"fft_size 8192 is taken", R"({"fft_size":8192})", [](auto& c) { EXPECT_EQ(c.fft_size, 8192); }},
        // 2^32 + 256 narrows to a valid size; bounds apply before narrowing.
        {"fft_size 2^32+256", R"({"fft_size":4294967552})", [](auto& c) { EXPECT_EQ(c.fft_size, 2048); }},
        {"num_bars 2 is raised", R"({"num_bars":2})", [](auto& c) { EXPECT_EQ(c.num_bars, 4); }},
        {"num_bars 1000 is lowered", R"({"num_bars":1000})", [](auto& c) { EXPECT_EQ(c.num_bars, 512); }},
        {"num_bars -5", R"({"num_bars":-5})", [](auto& c) { EXPECT_EQ(c.num_bars, 4); }},
        {"num_bars 64.5 is ignored", R"({"num_bars":64.5})", [](auto& c) { EXPECT_EQ(c.num_bars, 64); }},
        {"num_bars 4294967300 is many, not 4", R"({"num_bars":4294967300})",
         [](auto& c) { EXPECT_EQ(c.num_bars, 512); }},
        {"num_bars at the largest unsigned", R"({"num_bars":18446744073709551615})",
         [](auto& c) { EXPECT_EQ(c.num_bars, 512); }},
        {"num_bars at the smallest signed", R"({"num_bars":-9223372036854775808})",
         [](auto& c) { EXPECT_EQ(c.num_bars, 4); }},
        {"smoothing 0 is raised", R"({"smoothing":0})", [](auto& c) { EXPECT_FLOAT_EQ(c.smoothing, 0.1f); }},
        {"smoothing 30", R"({"smoothing":30})", [](auto& c) { EXPECT_FLOAT_EQ(c.smoothing, 30.0f); }},
        {"smoothing 1e39 is no float", R"({"smoothing":1e39})", [](auto& c) { EXPECT_FLOAT_EQ(c.smoothing, 12.0f); }},
        {"smoothing -1e39 is raised", R"({"smoothing":-1e39})", [](auto& c) { EXPECT_FLOAT_EQ(c.smoothing, 0.1f); }},
        {"peak_gravity -3", R"({"peak_gravity":-3})", [](auto& c) { EXPECT_FLOAT_EQ(c.peak_gravity, 0.0f); }},
        {"peak_gravity 1e39", R"({"peak_gravity":1e39})", [](auto& c) { EXPECT_FLOAT_EQ(c.peak_gravity, 2.0f); }},
        {"peak_gravity at float max", R"({"peak_gravity":3.4028234663852886e38})",
         [&](auto& c) { EXPECT_EQ(c.peak_gravity, kFloatMax); }},
        {"dot_spacing 0.5", R"({"dot_spacing":0.5})", [](auto& c) { EXPECT_FLOAT_EQ(c.dot_spacing, 1.0f); }},
        {"dot_spacing 1e39", R"({"dot_spacing":1e39})", [](auto& c) { EXPECT_FLOAT_EQ(c.dot_spacing, 6.0f); }},
        {"line_thickness 0.1", R"({"line_thickness":0.1})", [](auto& c) { EXPECT_FLOAT_EQ(c.line_thickness, 0.5f); }},
        {"line_thickness 1e39 is bounded first", R"({"line_thickness":1e39})",
         [](auto& c) { EXPECT_FLOAT_EQ(c.line_thickness, 20.0f); }},
        {"line_thickness 7", R"({"line_thickness":7})", [](auto& c) { EXPECT_FLOAT_EQ(c.line_thickness, 7.0f); }},
        {"bar_opacity 1e39", R"({"bar_opacity":1e39})", [](auto& c) { EXPECT_FLOAT_EQ(c.style.bar_opacity, 1.0f); }},
        {"bar_opacity -2", R"({"bar_opacity":-2})", [](auto& c) { EXPECT_FLOAT_EQ(c.style.bar_opacity, 0.0f); }},
        {"background_opacity is kept", R"({"background_opacity":0.25})",
         [](auto& c) { EXPECT_FLOAT_EQ(c.style.background_opacity, 0.25f); }},
        {"background_opacity 3", R"({"background_opacity":3})",
         [](auto& c) { EXPECT_FLOAT_EQ(c.style.background_opacity, 1.0f); }},
        {"size 0", R"({"size":0})", [](auto& c) { EXPECT_EQ(c.size, 1); }},
        {"size 10", R"({"size":10})", [](auto& c) { EXPECT_EQ(c.size, 10); }},
        {"size 4294967300", R"({"size":4294967300})",
         [](auto& c) { EXPECT_EQ(c.size, std::numeric_limits<int32_t>::max()); }},
        {"size -4294967300", R"({"size":-4294967300})", [](auto& c) { EXPECT_EQ(c.size, 1); }},
        {"draw_mode line_dotted", R"({"draw_mode":"line_dotted"})",
         [](auto& c) { EXPECT_EQ(c.draw_mode, DrawMode::dotted); }},
        {"draw_mode dotted", R"({"draw_mode":"dotted"})", [](auto& c) { EXPECT_EQ(c.draw_mode, DrawMode::dotted); }},
        {"draw_mode line_continuous", R"({"draw_mode":"line_continuous"})",
         [](auto& c) { EXPECT_EQ(c.draw_mode, DrawMode::line); }},
        {"draw_mode Line is case-sensitive", R"({"draw_mode":"Line"})",
         [](auto& c) { EXPECT_EQ(c.draw_mode, DrawMode::bars); }},
        {"enabled false", R"({"enabled":false})", [](auto& c) { EXPECT_FALSE(c.enabled); }},
        {"show_peaks false", R"({"show_peaks":false})", [](auto& c) { EXPECT_FALSE(c.show_peaks); }},
        {"position top", R"({"position":"top"})", [](auto& c) { EXPECT_EQ(c.position, "top"); }},
        {"color modes by name", R"({"color_mode":"theme"})",
         [](auto& c) { EXPECT_EQ(c.style.color_mode, ColorMode::theme); }},
        {"unknown color mode", R"({"color_mode":"rainbow"})",
         [](auto& c) { EXPECT_EQ(c.style.color_mode, ColorMode::frequency); }},
        {"solid and peak colours", R"({"solid_color":"#f80","peak_color":"#11223344"})",
         [](auto& c) {
             // Eight digits keep only the low six: 0x11223344 becomes 0x22, 0x33, 0x44, that is
             // 0.133, 0.2 and 0.267, and alpha still reads 1.
             expect_color(c.style.solid_color, 1.0f, 0.533f, 0.0f);
             expect_color(c.style.peak_color, 0.133f, 0.2f, 0.267f);
         }},
        {"mesh mode builds its gradient", R"({"color_mode":"mesh","mesh_color_a":"#ff0000","mesh_color_b":"#00ff00"})",
         [](auto& c) {
             // Mesh mode replaces the five-stop default with three stops from mesh_color_a, b and
             // c, the middle one at 0.5; c is absent from the text, so its default fills the last
             // stop.
             ASSERT_EQ(c.style.gradient.size(), 3u);
             EXPECT_FLOAT_EQ(c.style.gradient[1].position, 0.5f);
             expect_color(c.style.gradient[0].color, 1, 0, 0);
             expect_color(c.style.gradient[1].color, 0, 1, 0);
             expect_color(c.style.gradient[2].color, 0.102f, 0.11f, 0.149f);  // mesh_color_c's default
         }},
        {"a gradient key replaces the mesh gradient",
         R"({"color_mode":"mesh","gradient":[{"position":0.3,"color":"#0000ff"}]})",
         [](auto& c) {
             // An explicit gradient key takes precedence over the one mesh mode builds, and a
             // single stop alone is a valid gradient.
             ASSERT_EQ(c.style.gradient.size(), 1u);
             EXPECT_FLOAT_EQ(c.style.gradient[0].position, 0.3f);
             expect_color(c.style.gradient[0].color, 0, 0, 1);
         }},
        {"gradient stops are clamped, sorted, incomplete ones skipped",
         R"({"gradient":[{"position":2,"color":"#000"},{"color":"#fff"},{"position":"0"},7,
                         {"position":-1},{"position":0.5,"color":3}]})",
         [](auto& c) {
             // Traced: position 2 clamps to 1 with black; the stop without a position, the string
             // position and the bare 7 are skipped; -1 clamps to 0 and, lacking a colour, is
             // white; 0.5 with the number 3 as colour is white too. Sorting then gives 0, 0.5, 1.
             const Gradient& g = c.style.gradient;
             ASSERT_EQ(g.size(), 3u);
             EXPECT_FLOAT_EQ(g[0].position, 0.0f);
             expect_color(g[0].color, 1, 1, 1);  // no colour: white
             EXPECT_FLOAT_EQ(g[1].position, 0.5f);
             expect_color(g[1].color, 1, 1, 1);
             EXPECT_FLOAT_EQ(g[2].position, 1.0f);
             expect_color(g[2].color, 0, 0, 0);
         }},
        {"equal positions keep their written order",
         R"({"gradient":[{"position":0.5,"color":"#ff0000"},{"position":0.2,"color":"#00ff00"},
                         {"position":0.5,"color":"#0000ff"},{"position":0.5,"color":"#ffffff"}]})",
         [](auto& c) {
             // The sort is stable: green at 0.2 moves first, and the three stops at 0.5 stay red,
             // blue, white as written.
             const Gradient& g = c.style.gradient;
             ASSERT_EQ(g.size(), 4u);
             expect_color(g[0].color, 0, 1, 0);
             expect_color(g[1].color, 1, 0, 0);
             expect_color(g[2].color, 0, 0, 1);
             expect_color(g[3].color, 1, 1, 1);
         }},
        {"a gradient without usable stops keeps the old one", R"({"gradient":[{"color":"#000"}]})",
         [](auto& c) { EXPECT_EQ(c.style.gradient.size(), 5u); }},
        {"theme_color_indices", R"({"theme_color_indices":[9, 20, -1]})",
         [](auto& c) {
             // Index 9 is taken; 20 and -1 fall outside 0 to 15 and become entry 7; slot 3 is not
             // given, so it keeps its default.
             const auto& t = c.style.theme_colors;
             expect_color(t[0], ANSI_PALETTE[9].r, ANSI_PALETTE[9].g, ANSI_PALETTE[9].b);
             expect_color(t[1], ANSI_PALETTE[7].r, ANSI_PALETTE[7].g, ANSI_PALETTE[7].b);
             expect_color(t[2], ANSI_PALETTE[7].r, ANSI_PALETTE[7].g, ANSI_PALETTE[7].b);
             expect_color(t[3], ANSI_PALETTE[6].r, ANSI_PALETTE[6].g, ANSI_PALETTE[6].b);  // default
         }},
        {"theme indices of other types, huge, and beyond six",
         R"({"theme_color_indices":[1.0, "2", 18446744073709551615, 0, 15, 8, 0]})",
         [](auto& c) {
             // 1.0 and "2" are no integers, so slots 0 and 1 keep their defaults; the largest
             // unsigned value is outside 0 to 15 and becomes 7; 0, 15 and 8 are taken, and the
             // seventh index finds no slot.
             const auto& t = c.style.theme_colors;
             expect_color(t[0], ANSI_PALETTE[1].r, ANSI_PALETTE[1].g, ANSI_PALETTE[1].b);  // default kept
             expect_color(t[1], ANSI_PALETTE[3].r, ANSI_PALETTE[3].g, ANSI_PALETTE[3].b);  // default kept
             expect_color(t[2], ANSI_PALETTE[7].r, ANSI_PALETTE[7].g, ANSI_PALETTE[7].b);
             expect_color(t[3], ANSI_PALETTE[0].r, ANSI_PALETTE[0].g, ANSI_PALETTE[0].b);
             expect_color(t[4], ANSI_PALETTE[15].r, ANSI_PALETTE[15].g, ANSI_PALETTE[15].b);
             expect_color(t[5], ANSI_PALETTE[8].r, ANSI_PALETTE[8].g, ANSI_PALETTE[8].b);
         }},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(read_config(c.json));
    }
}

// A value zephalo cannot use: exactly one line naming the key, the value and
// the fallback, and the fallback in force.
struct MistakeCase {
    // section is the text read, line the single report expected for it word for word, and in_force
    // tests that the named fallback is what the config holds; name also becomes the test's name.
    const char* name;
    const char* section;
    const char* line;
    std::function<bool(const VisualizerConfig&)> in_force;
};

// An empty fixture: it exists only so the cases below can run as one parameterised suite.
class ConfigMistake : public testing::TestWithParam<MistakeCase> {};

TEST_P(ConfigMistake, IsToldOnceAndFallsBack) {
    const MistakeCase& c = GetParam();
    std::vector<std::string> lines;
    // The callback receives each report as one string; collecting them shows both what was said
    // and how often.
    const VisualizerConfig config =
        read_config(c.section, [&lines](const std::string& line) { lines.push_back(line); });
    // Comparing whole vectors fails on a missing line, on a second line, and on any change of
    // wording.
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    EXPECT_TRUE(c.in_force(config));
}

// The lines echo values as the reader prints them, not as written: 1e300 shows as 1e+300, and the
// stop list comes back with its keys reordered and no spaces. Fallbacks keep their own form, such
// as 2.0 for gravity and 1.0 for opacity.
const MistakeCase kMistakes[] = {
    {"size_fraction", R"({"size":0.5})", R"(Configuration key "size": 0.5 is not a whole number; using 8)",
     [](const VisualizerConfig& c) { return c.size == 8; }},
    {"size_zero", R"({"size":0})", R"(Configuration key "size": 0 is below 1; using 1)",
     [](const VisualizerConfig& c) { return c.size == 1; }},
    {"enabled_text", R"({"enabled":"false"})",
     R"(Configuration key "enabled": "false" is not true or false; using true)",
     [](const VisualizerConfig& c) { return c.enabled; }},
    {"bars_many", R"({"num_bars":1000})", R"(Configuration key "num_bars": 1000 is above 512; using 512)",
     [](const VisualizerConfig& c) { return c.num_bars == 512; }},
    {"fft_not_power", R"({"fft_size":1000})",
     R"(Configuration key "fft_size": 1000 is not a power of two from 256 to 8192; using 2048)",
     [](const VisualizerConfig& c) { return c.fft_size == 2048; }},
    {"smoothing_zero", R"({"smoothing":0})", R"(Configuration key "smoothing": 0 is below 0.1; using 0.1)",
     [](const VisualizerConfig& c) { return c.smoothing == 0.1f; }},
    {"gravity_huge", R"({"peak_gravity":1e300})", R"(Configuration key "peak_gravity": 1e+300 is too large; using 2.0)",
     [](const VisualizerConfig& c) { return c.peak_gravity == 2.0f; }},
    {"draw_mode_unknown", R"({"draw_mode":"Bars"})",
     R"(Configuration key "draw_mode": "Bars" is not one of "bars", "line", "dotted", "line_continuous", )"
     R"("line_dotted"; using "bars")",
     [](const VisualizerConfig& c) { return c.draw_mode == DrawMode::bars; }},
    {"color_mode_unknown", R"({"color_mode":"rainbow"})",
     R"(Configuration key "color_mode": "rainbow" is not one of "frequency", "amplitude", "solid", "theme", )"
     R"("mesh"; using "frequency")",
     [](const VisualizerConfig& c) { return c.style.color_mode == ColorMode::frequency; }},
    {"opacity_above", R"({"bar_opacity":2})", R"(Configuration key "bar_opacity": 2 is above 1.0; using 1.0)",
     [](const VisualizerConfig& c) { return c.style.bar_opacity == 1.0f; }},
    {"color_name", R"({"solid_color":"red"})",
     R"(Configuration key "solid_color": "red" is not a colour (#RGB or #RRGGBB); using "#ffffff" (white))",
     [](const VisualizerConfig& c) { return c.style.solid_color.r == 1.0f && c.style.solid_color.b == 1.0f; }},
    {"position_number", R"({"position":3})",
     R"(Configuration key "position": 3 is not a text in double quotes; using "bottom")",
     [](const VisualizerConfig& c) { return c.position == "bottom"; }},
    {"position_unknown", R"({"position":"nowhere"})",
     R"(Configuration key "position": "nowhere" is not one of "bottom", "top", "left", "right", "tab"; using )"
     R"("bottom")",
     [](const VisualizerConfig& c) { return c.position == "bottom"; }},
    {"gradient_object", R"({"gradient":{"position":0}})",
     R"(Configuration key "gradient": {"position":0} is not a list of stops; keeping the gradient of the colour )"
     R"(mode)",
     [](const VisualizerConfig& c) { return c.style.gradient.size() == 5; }},
    {"gradient_stop_without_position", R"({"gradient":[{"position":0,"color":"#000"},{"color":"#fff"}]})",
     R"(Configuration key "gradient": [{"color":"#000","position":0},{"color":"#fff"}] holds stops without a )"
     R"("position" number; leaving those out)",
     [](const VisualizerConfig& c) { return c.style.gradient.size() == 1; }},
    {"theme_index_outside", R"({"theme_color_indices":[9,20]})",
     R"(Configuration key "theme_color_indices": [9,20] holds indices outside 0 to 15; using palette entry 7 for )"
     R"(them)",
     [](const VisualizerConfig& c) { return c.style.theme_colors[1].r == ANSI_PALETTE[7].r; }},
};

// GoogleTest builds each test's name from the generator's result, so every name in kMistakes must
// be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sections, ConfigMistake, testing::ValuesIn(kMistakes),
                         [](const testing::TestParamInfo<MistakeCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Every value here lies at an edge of its accepted range, such as 512 bars, smoothing 0.1, gravity
// 0, fft_size 256 and thickness 20, and none may produce a line; a stop at position 2 without a
// colour is also used without a report.
TEST(ConfigMistake, UsableValuesAreNotReported) {
    std::vector<std::string> lines;
    (void)read_config(R"({"enabled":true,"num_bars":512,"smoothing":0.1,"peak_gravity":0,"fft_size":256,)"
                      R"("draw_mode":"line_dotted","line_thickness":20,"dot_spacing":1,"position":"top","size":40,)"
                      R"("color_mode":"mesh","solid_color":"#f80","peak_color":"#11223344","bar_opacity":0,)"
                      R"("background_opacity":1,"mesh_color_a":"#000","gradient":[{"position":2}],)"
                      R"("theme_color_indices":[0,15]})",
                      [&lines](const std::string& line) { lines.push_back(line); });  // values checked above
    // GoogleTest evaluates the streamed message only when the expectation fails, so front() is
    // read only when lines holds an entry.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

// A misspelt key or a section that is no object leaves the defaults, and says so.
TEST(ConfigMistake, KeysAndSectionsNotReadAreReported) {
    struct Case {
        const char* text;
        const char* line;
    };
    // An unknown key is named and ignored, while a bare number or a truncated object is reported
    // once as a whole, with every setting at its default.
    const Case cases[] = {
        {R"({"num_bar":128})", R"(Configuration key "num_bar" is not a zephalo setting; it is ignored)"},
        {"5", "The configuration section is not a JSON object; using the defaults for every setting"},
        {"{\"num_bars\":", "The configuration section is not a JSON object; using the defaults for every setting"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        const VisualizerConfig config =
            read_config(c.text, [&lines](const std::string& line) { lines.push_back(line); });
        // 64 is the default bar count, so this also shows the misspelt num_bar set nothing.
        EXPECT_EQ(config.num_bars, 64) << c.text;
        EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.text;
    }
}

TEST(ParseColor, Texts) {
    struct Case {
        const char* text;
        float r, g, b;
    };
    // Traced: three and six digits read as #RGB and #RRGGBB, case ignored; four, five or zero
    // digits, a name and a leading non-digit all give white. Nine digits saturate to 0xFFFFFFFF,
    // whose low bytes are white; in #0000ffzz and #f0z reading stops at the first non-digit,
    // leaving 0x0000FF, blue, and 0x0F0, green.
    const Case cases[] = {
        {"#f80", 1.0f, 0.533f, 0.0f},     {"#F80", 1.0f, 0.533f, 0.0f},
        {"#ff8000", 1.0f, 0.502f, 0.0f},  {"#ff80", 1.0f, 1.0f, 1.0f},
        {"red", 1.0f, 1.0f, 1.0f},        {"", 1.0f, 1.0f, 1.0f},
        {"#", 1.0f, 1.0f, 1.0f},          {"#zz0000", 1.0f, 1.0f, 1.0f},  // no digit read
        {"#12345", 1.0f, 1.0f, 1.0f},     {"#11223344", 0.133f, 0.2f, 0.267f},
        {"#123456789", 1.0f, 1.0f, 1.0f},  // saturates at 0xFFFFFFFF
        {"#0000ffzz", 0.0f, 0.0f, 1.0f},   // reading stops at the first non-digit
        {"#f0z", 0.0f, 1.0f, 0.0f},        // three characters, "f0" read: 0x0F0
        {"#000000", 0.0f, 0.0f, 0.0f},
    };
    // The expected alpha is 1 for every text, the eight-digit one included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expect_color(parse_color(c.text), c.r, c.g, c.b, 1.0f);
    }
}

TEST(Gradient, SampleAndLerp) {
    const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 0.5f};
    // With no stops the sample is white; with one stop its colour holds at every position.
    expect_color(sample_gradient({}, 0.5f), 1, 1, 1);
    expect_color(sample_gradient({{0.4f, red}}, 0.9f), 1, 0, 0);
    const Gradient g{{0.2f, red}, {0.6f, green}, {0.6f, blue}, {1.0f, green}};
    // Positions at or below the first stop give its colour, and positions beyond the last stop, as
    // at 1.5, give the last colour.
    expect_color(sample_gradient(g, 0.0f), 1, 0, 0);
    expect_color(sample_gradient(g, 0.2f), 1, 0, 0);
    // 0.3 is a quarter of the way from 0.2 to 0.6, so red falls to 0.75 and green rises to 0.25.
    expect_color(sample_gradient(g, 0.3f), 0.75f, 0.25f, 0);
    expect_color(sample_gradient(g, 0.6f), 0, 1, 0);  // the first matching pair wins
    // At 0.8, halfway from blue at 0.6 to green at 1.0: blue and green both 0.5, and alpha midway
    // from 0.5 to 1 at 0.75.
    expect_color(sample_gradient(g, 0.8f), 0, 0.5f, 0.5f, 0.75f);
    expect_color(sample_gradient(g, 1.5f), 0, 1, 0);
    // lerp_color mixes alpha like the other channels: a quarter of the way from 1 to 0.5 gives
    // 0.875.
    expect_color(lerp_color(red, blue, 0.25f), 0.75f, 0, 0.25f, 0.875f);
}

// Out-of-range enum values, 5 and -1 for colour and 3 for drawing, map to the default names;
// dotted is named by its short form, not line_dotted.
TEST(ColorModeName, NamesAndFallBack) {
    EXPECT_STREQ(color_mode_name(ColorMode::frequency), "frequency");
    EXPECT_STREQ(color_mode_name(ColorMode::amplitude), "amplitude");
    EXPECT_STREQ(color_mode_name(ColorMode::solid), "solid");
    EXPECT_STREQ(color_mode_name(ColorMode::theme), "theme");
    EXPECT_STREQ(color_mode_name(ColorMode::mesh), "mesh");
    EXPECT_STREQ(color_mode_name(static_cast<ColorMode>(5)), "frequency");
    EXPECT_STREQ(color_mode_name(static_cast<ColorMode>(-1)), "frequency");
    EXPECT_STREQ(draw_mode_name(DrawMode::dotted), "dotted");
    EXPECT_STREQ(draw_mode_name(static_cast<DrawMode>(3)), "bars");
}

}  // namespace
}  // namespace kelvane::plugin::zephalo
