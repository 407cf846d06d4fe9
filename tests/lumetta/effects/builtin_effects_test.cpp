// The seventeen built-in effects: their tables and source layout, a second
// compiler's opinion, their tunables on the host, what they do to pixels at
// the edges worth knowing, and that no tunable's end makes a NaN.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lumetta/effects/builtin_effects.h"
#include "lumetta/effects/layer_name.h"
#include "plugin_support/param_annotations.h"
#include "tests/lumetta/lumetta_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One expected tunable: its uniform name, slider range and step, default and label, compared with
// what parse_param_annotations reads from the effect's source.
struct Tunable {
    const char* name;
    float min, max, value, step;
    const char* label;
};

// scales has one entry per pass, so its size is also the expected pass count on the host; layer is
// the effect's default layer.
struct Builtin {
    const char* name;
    int32_t layer;
    std::vector<float> scales;  // one per pass
    std::vector<Tunable> tunables;
};

// Listed in table order: the first builtin_effect_count entries must match builtin_effects one by
// one, the rest must match multi_pass_effects, and the host must list each effect's tunables in
// this order. A pass scale shrinks that pass's target, so 0.5 of a 16x12 pane is 8x6, as the Bloom
// test checks.
const std::vector<Builtin>& builtins() {
    static const std::vector<Builtin> all = {
        {"CRT",
         kLayerContent,
         {1.0f},
         {{"u_curvature", 0.0f, 0.1f, 0.03f, 0.005f, "Curvature"},
          {"u_scanline_strength", 0.0f, 0.5f, 0.2f, 0.02f, "Scanlines"},
          {"u_aberration", 0.0f, 5.0f, 1.5f, 0.5f, "Aberration"},
          {"u_brightness", 0.8f, 1.5f, 1.05f, 0.05f, "Brightness"},
          {"u_flicker", 0.0f, 0.05f, 0.01f, 0.005f, "Flicker"}}},
        {"Scanlines",
         kLayerContent,
         {1.0f},
         {{"u_line_opacity", 0.0f, 0.5f, 0.15f, 0.01f, "Line Opacity"},
          {"u_line_width", 0.5f, 4.0f, 1.0f, 0.5f, "Line Width"}}},
        {"Film Grain",
         kLayerContent,
         {1.0f},
         {{"u_grain_intensity", 0.0f, 0.3f, 0.08f, 0.01f, "Grain"}, {"u_grain_size", 0.5f, 3.0f, 1.0f, 0.5f, "Size"}}},
        {"Pixelate", kLayerContent, {1.0f}, {{"u_pixel_size", 1.0f, 20.0f, 4.0f, 1.0f, "Pixel Size"}}},
        {"Chromatic Aberration", kLayerContent, {1.0f}, {{"u_aberration", 0.0f, 10.0f, 2.0f, 0.5f, "Aberration"}}},
        {"Glitch",
         kLayerContent,
         {1.0f},
         {{"u_intensity", 0.0f, 1.0f, 0.3f, 0.05f, "Intensity"},
          {"u_block_size", 2.0f, 50.0f, 10.0f, 1.0f, "Block Size"},
          {"u_frequency", 0.5f, 20.0f, 8.0f, 0.5f, "Frequency"}}},
        {"Matrix Rain",
         kLayerContent,
         {1.0f},
         {{"u_rain_density", 0.0f, 1.0f, 0.3f, 0.05f, "Density"},
          {"u_rain_speed", 0.5f, 5.0f, 1.5f, 0.1f, "Speed"},
          {"u_rain_opacity", 0.0f, 0.5f, 0.2f, 0.02f, "Opacity"},
          {"u_trail_length", 5.0f, 40.0f, 20.0f, 1.0f, "Trail Length"}}},
        {"Cursor Glow",
         kLayerCursor,
         {0.0625f, 0.0625f, 1.0f},
         {{"u_glow_radius", 1.0f, 30.0f, 10.0f, 1.0f, "Radius"},
          {"u_glow_intensity", 0.0f, 2.0f, 0.8f, 0.1f, "Intensity"}}},
        {"Cursor Trail",
         kLayerCursor,
         {1.0f},
         {{"u_trail_length", 0.1f, 0.95f, 0.7f, 0.05f, "Trail Length"},
          {"u_trail_color_shift", 0.0f, 1.0f, 0.3f, 0.1f, "Color Shift"}}},
        {"Ambient Pulse",
         kLayerBackground,
         {1.0f},
         {{"u_pulse_speed", 0.1f, 2.0f, 0.5f, 0.1f, "Speed"}, {"u_pulse_amount", 0.0f, 0.2f, 0.05f, 0.01f, "Amount"}}},
        {"Vignette",
         kLayerComposite,
         {1.0f},
         {{"u_intensity", 0.0f, 1.0f, 0.3f, 0.05f, "Intensity"},
          {"u_radius", 0.1f, 2.0f, 0.8f, 0.05f, "Radius"},
          {"u_softness", 0.1f, 1.0f, 0.4f, 0.05f, "Softness"}}},
        {"Ghosting",
         kLayerComposite,
         {1.0f},
         {{"u_persistence", 0.0f, 0.95f, 0.7f, 0.05f, "Persistence"},
          {"u_color_decay", 0.0f, 1.0f, 0.0f, 0.1f, "Green Tint"}}},
        {"Scrollbar Glow",
         kLayerScrollbar,
         {0.0625f, 0.0625f, 1.0f},
         {{"u_glow_radius", 1.0f, 20.0f, 6.0f, 1.0f, "Radius"},
          {"u_glow_intensity", 0.0f, 2.0f, 0.6f, 0.1f, "Intensity"},
          {"u_glow_hue", 0.0f, 1.0f, 0.55f, 0.05f, "Hue"},
          {"u_alpha_boost", 1.0f, 4.0f, 2.5f, 0.25f, "Opacity Boost"}}},
        {"Scrollbar Pulse",
         kLayerScrollbar,
         {1.0f},
         {{"u_pulse_speed", 0.2f, 4.0f, 1.0f, 0.1f, "Speed"},
          {"u_pulse_amount", 0.0f, 0.5f, 0.15f, 0.02f, "Amount"},
          {"u_alpha_boost", 1.0f, 4.0f, 2.5f, 0.25f, "Opacity Boost"}}},
        {"Scrollbar Rainbow",
         kLayerScrollbar,
         {1.0f},
         {{"u_cycle_speed", 0.1f, 3.0f, 0.5f, 0.1f, "Speed"},
          {"u_saturation", 0.0f, 1.0f, 0.7f, 0.05f, "Saturation"},
          {"u_blend", 0.0f, 1.0f, 0.8f, 0.05f, "Blend"},
          {"u_alpha_boost", 1.0f, 4.0f, 2.5f, 0.25f, "Opacity Boost"}}},
        {"Bloom",
         kLayerContent,
         {0.5f, 0.5f, 1.0f},
         {{"u_threshold", 0.1f, 1.0f, 0.5f, 0.05f, "Threshold"},
          {"u_bloom_strength", 0.0f, 2.0f, 0.6f, 0.05f, "Bloom Strength"}}},
        {"Background Blur",
         kLayerBackground,
         {0.5f, 0.5f, 1.0f},
         {{"u_blur_amount", 0.0f, 1.0f, 0.7f, 0.05f, "Blur Amount"}}},
    };
    return all;
}

// The sources of one built-in, pass by pass.
std::vector<std::string> sources_of(const std::string& name) {
    // Single-pass effects are searched first. A name found in neither table gives an empty list,
    // which then fails the tunable count for any effect that has tunables.
    for (size_t i = 0; i < builtin_effect_count; ++i) {
        if (name == builtin_effects[i].name) return {builtin_effects[i].source};
    }
    for (size_t i = 0; i < multi_pass_effect_count; ++i) {
        const MultiPassEffect& m = multi_pass_effects[i];
        if (name != m.name) continue;
        std::vector<std::string> out;
        // Only the first pass_count sources are copied; the slots after them are null.
        for (int32_t p = 0; p < m.pass_count; ++p) out.emplace_back(m.sources[p]);
        return out;
    }
    return {};
}

TEST(BuiltinTables, HoldTheSeventeenInOrderInTheirLayout) {
    // 15 single-pass and 2 multi-pass effects make the seventeen.
    ASSERT_EQ(builtin_effect_count, 15u);
    ASSERT_EQ(multi_pass_effect_count, 2u);
    for (size_t i = 0; i < builtins().size(); ++i) {
        const Builtin& want = builtins()[i];
        SCOPED_TRACE(want.name);
        if (i < builtin_effect_count) {
            EXPECT_STREQ(builtin_effects[i].name, want.name);
            EXPECT_EQ(builtin_effects[i].layer, want.layer);
        } else {
            // Entries past the single-pass ones index the multi-pass table from 0, so Bloom, at
            // position 15, is multi_pass_effects[0].
            const MultiPassEffect& m = multi_pass_effects[i - builtin_effect_count];
            EXPECT_STREQ(m.name, want.name);
            EXPECT_EQ(m.layer, want.layer);
            ASSERT_EQ(m.pass_count, static_cast<int32_t>(want.scales.size()));
            // The multi-pass table holds four slots per effect. Past pass_count the scale must be
            // 0 and the source null, so Bloom's three passes leave slot 3 empty.
            for (size_t p = 0; p < 4; ++p) {
                EXPECT_EQ(m.pass_scales[p], p < want.scales.size() ? want.scales[p] : 0.0f);
                EXPECT_EQ(m.sources[p] == nullptr, p >= want.scales.size());
            }
        }

        std::vector<std::string> sources = sources_of(want.name);
        std::vector<ParamAnnotation> notes;
        for (size_t p = 0; p < sources.size(); ++p) {
            const std::string& s = sources[p];
            // A single source opens with a comment naming the effect, and its Default layer line,
            // built from layer_name and the layer number, must sit directly before the version
            // directive.
            if (sources.size() == 1) {
                EXPECT_THAT(s, StartsWith(std::string("\n// ") + want.name + " \xE2\x80\x94 "));
                EXPECT_THAT(s, HasSubstr(std::string("\n// Default layer: ") + layer_name(want.layer) + " (" +
                                         std::to_string(want.layer) + ")\n#version 330 core\n"));
            } else {
                // A multi-pass source opens with a comment naming the effect and its pass number,
                // counted from 0.
                EXPECT_THAT(s, StartsWith(std::string("\n// ") + want.name + " pass " + std::to_string(p) + ": "));
            }
            // Every pass declares the input coordinate and the output colour with exactly these
            // names, in this order.
            EXPECT_THAT(s, HasSubstr("\nin vec2 v_texcoord;\nout vec4 frag_color;\n"));
            // Nothing but comments comes before the version directive.
            std::string head = s.substr(0, s.find("#version 330 core"));
            size_t at = 0;
            // Each newline in head must be followed by "// " or by the end of head, so only
            // comment lines precede the directive; the leading newline of a source makes its first
            // line empty.
            while ((at = head.find('\n', at)) != std::string::npos) {
                ++at;
                EXPECT_TRUE(at >= head.size() || head.compare(at, 3, "// ") == 0) << head;
            }
            // Annotations are gathered across passes in order, so a multi-pass effect's tunables
            // are compared as one list.
            auto more = parse_param_annotations(s);
            notes.insert(notes.end(), more.begin(), more.end());
        }
        ASSERT_EQ(notes.size(), want.tunables.size());
        for (size_t t = 0; t < notes.size(); ++t) {
            const Tunable& u = want.tunables[t];
            EXPECT_EQ(notes[t].form, ParamForm::keyed);
            EXPECT_EQ(notes[t].name, u.name);
            // The range is compared as a single ParamRange of min, max and step; the default is
            // compared exactly.
            EXPECT_EQ(notes[t].range, (ParamRange{u.min, u.max, u.step})) << u.name;
            EXPECT_EQ(notes[t].default_value, u.value) << u.name;
            EXPECT_EQ(notes[t].label, u.label);
        }
    }
}

// glslangValidator on the search path, or empty.
std::string find_validator() {
    // An unset PATH falls back to /usr/bin alone.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    size_t start = 0;
    // Using <= means an empty last entry, after a trailing colon, is tried too; an empty entry
    // looks for glslangValidator relative to the working directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "glslangValidator";
        // The error_code overload makes a folder that cannot be read count as no match rather than
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
        start = end + 1;
    }
    return {};
}

// What glslangValidator printed about each file it was given: it compiles
// each on its own and prints the file's name, alone on its line, before what
// it found in it.
std::map<std::string, std::string> validator_findings(const std::string& out, const std::vector<std::string>& files) {
    std::map<std::string, std::string> found;
    // current points into found; std::map never moves its elements on insert, so the pointer stays
    // valid while later files are added.
    std::string* current = nullptr;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // A line equal to one of the given paths starts that file's section. operator[] creates
        // the entry, so a file with nothing to report still gets an empty one; lines before the
        // first such path are dropped.
        if (std::find(files.begin(), files.end(), line) != files.end()) {
            current = &found[line];
        } else if (current != nullptr) {
            *current += line + "\n";
        }
    }
    return found;
}

// Every pass of every built-in in one run of the validator (a run per pass
// would start it dozens of times); each pass is still judged on its own.
TEST(BuiltinSources, PassGlslangValidatorAsVersion330FragmentShaders) {
    std::string validator = find_validator();
    ASSERT_FALSE(validator.empty()) << "glslangValidator is missing (Debian glslang-tools, see scripts/setup.sh)";
    std::string dir = test_support::make_temp_dir();
    std::vector<std::string> files;
    std::vector<std::string> passes;  // what each file holds, for a failure message
    for (const Builtin& b : builtins()) {
        std::vector<std::string> sources = sources_of(b.name);
        for (size_t p = 0; p < sources.size(); ++p) {
            // Files are named by a running count, effect0.frag and upward; the .frag suffix is
            // what tells glslangValidator to compile them as fragment shaders.
            files.push_back(dir + "/effect" + std::to_string(files.size()) + ".frag");
            passes.push_back(std::string(b.name) + " pass " + std::to_string(p));
            // The stream is a temporary, so the file is closed and complete when the statement
            // ends, before the validator starts.
            std::ofstream(files.back(), std::ios::binary | std::ios::trunc) << sources[p];
        }
    }
    std::vector<std::string> argv{validator};
    argv.insert(argv.end(), files.begin(), files.end());
    const test_support::ChildResult r = test_support::run_child(argv, "", dir);
    const std::map<std::string, std::string> found = validator_findings(r.out, files);
    for (size_t i = 0; i < files.size(); ++i) {
        const auto it = found.find(files[i]);
        // A missing entry means the validator never printed this file's name.
        ASSERT_NE(it, found.end()) << passes[i] << " was not checked:\n" << r.out << r.err;
        // Any ERROR in a file's findings fails only that pass, which is named through passes.
        EXPECT_EQ(it->second.find("ERROR"), std::string::npos) << passes[i] << ":\n" << it->second;
    }
    // Checked last, so the per-pass messages above come first.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    test_support::remove_tree(dir);
}

class BuiltinEffectsTest : public LumettaTest {
protected:
    void SetUp() override {
        // Without a GL context nothing can be rendered, so these tests are skipped with the reason
        // the context gave.
        if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
        start();
        // Time starts at 0 so time-driven effects draw the same frame on each run; tests that need
        // another moment set their own time.
        fx().set_time(0.0);
    }
};

TEST_F(BuiltinEffectsTest, EveryBuiltinCompilesOnTheHostAndListsItsTunablesAtTheirDefaults) {
    // Only the built-ins are loaded here, one entry for each.
    ASSERT_EQ(fx_state()->effects.size(), builtins().size());
    for (const Builtin& b : builtins()) {
        SCOPED_TRACE(b.name);
        const EffectEntry& e = entry(b.name);
        EXPECT_EQ(e.layer, b.layer);
        EXPECT_EQ(host_effect(b.name).passes.size(), b.scales.size());
        // The host returns an effect's tunables as JSON text.
        const char* text = plugin_host()->table->get_effect_params(plugin_host(), e.id);
        ASSERT_NE(text, nullptr);
        // Parsing without exceptions yields a discarded value on bad text; is_array rejects it and
        // prints the text.
        auto list = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(list.is_array()) << text;
        ASSERT_EQ(list.size(), b.tunables.size()) << text;
        for (size_t i = 0; i < b.tunables.size(); ++i) {
            const auto& item = list[i];
            ASSERT_TRUE(item.is_object() && item["name"].is_string() && item["value"].is_number()) << text;
            EXPECT_EQ(item["name"].get<std::string>(), b.tunables[i].name);
            EXPECT_EQ(item["type"], "float");
            // Compared within four ulps, since a JSON number is held as a double and then read
            // back as a float.
            EXPECT_FLOAT_EQ(item["value"].get<float>(), b.tunables[i].value) << b.tunables[i].name;
        }
    }
}

// A picture with a little of everything: colours across, a transparent
// corner, half-covered pixels.
std::array<uint8_t, 4> busy(int x, int y) {
    // The 3x3 corner is fully transparent but not black. Elsewhere alpha is 128 where x + y is a
    // multiple of 5 and 255 otherwise: (4, 5) gives {60, 100, 215, 255} and (2, 3) gets alpha 128.
    // The largest channel values, 225 and 220, fit in a byte.
    if (x < 3 && y < 3) return {90, 40, 20, 0};
    uint8_t a = (x + y) % 5 == 0 ? 128 : 255;
    return {static_cast<uint8_t>(x * 15), static_cast<uint8_t>(y * 20), static_cast<uint8_t>(255 - x * 10), a};
}

std::array<float, 4> as_float(std::array<uint8_t, 4> c) {
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

constexpr int kW = 16, kH = 12;
// One step of an 8-bit channel, the smallest change a byte target can show.
constexpr float kByte = 1.0f / 255.0f;
// The GPU and the CPU may turn a byte into a float an ulp apart.
constexpr float kExact = 1e-6f;

// Only the width is asserted, and the loops assume kH rows; the first channel outside tolerance
// stops the test.
void expect_picture(const PaneImage& got, const Picture& want, float tolerance, const char* what) {
    ASSERT_EQ(got.width, kW);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            auto g = got.pixel(x, y);
            auto w = as_float(want(x, y));
            for (size_t c = 0; c < 4; ++c) {
                ASSERT_NEAR(g[c], w[c], tolerance) << what << " at " << x << "," << y << " channel " << c;
            }
        }
    }
}

// The GLSL smoothstep: clamp to 0..1, then apply 3t² - 2t³, so it is 0 at or below e0 and 1 at or
// above e1.
float smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// With curvature, aberration, scanlines and flicker at 0 and brightness at 1, only the phosphor
// pattern and the tube vignette act.
TEST_F(BuiltinEffectsTest, CrtWithoutCurvatureKeepsEveryCoordinateAndBendsCornersAwayWithIt) {
    int32_t pane = pane_with(kW, kH, kLayerContent, busy);
    apply("CRT", pane);
    set_param("CRT", "u_curvature", 0.0f);
    set_param("CRT", "u_aberration", 0.0f);
    set_param("CRT", "u_scanline_strength", 0.0f);
    set_param("CRT", "u_flicker", 0.0f);
    set_param("CRT", "u_brightness", 1.0f);
    PaneImage out = render(pane, kLayerContent, TargetFormat::rgba32f);
    // What is left: the phosphor pattern (at a pixel centre) and the tube vignette.
    float px = 0.5f;
    // At px 0.5, smoothstep(0.33, 0.66, 0.5) is about 0.523, so red gains about 0.0143, green
    // about 0.0157 and blue 0.
    float phosphor[3] = {0.03f * (smoothstep(0.0f, 0.33f, px) - smoothstep(0.33f, 0.66f, px)),
                         0.03f * (smoothstep(0.33f, 0.66f, px) - smoothstep(0.66f, 1.0f, px)),
                         0.03f * smoothstep(0.66f, 1.0f, px)};
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Pixel centres are mapped to -1..1: x = 0 gives -0.9375 and x = 15 gives 0.9375.
            float vx = (static_cast<float>(x) + 0.5f) / kW * 2.0f - 1.0f;
            float vy = (static_cast<float>(y) + 0.5f) / kH * 2.0f - 1.0f;
            // At the corner (0, 0), vx² + vy² is about 1.72, so tube is about 0.742; at the centre
            // it approaches 1.
            float tube = 1.0f - (vx * vx + vy * vy) * 0.15f;
            auto in = as_float(busy(x, y));
            auto got = out.pixel(x, y);
            for (size_t c = 0; c < 3; ++c) ASSERT_NEAR(got[c], (in[c] + phosphor[c]) * tube, 2e-3) << x << "," << y;
            // Alpha is left exactly as it was.
            ASSERT_NEAR(got[3], in[3], 1e-6);
        }
    }
    // At the largest curvature the corners bend out by about 1%: a pane large
    // enough for its corner pixels to lie in that 1%.
    int32_t large = fx().add_pane({400, 300, 8.0f, 16.0f});
    fx().fill_layer(large, kLayerContent, {255, 255, 255, 255});
    plugin_host()->table->attach_effect(plugin_host(), entry("CRT").id, large, kLayerContent, 0);
    fx_state()->pane_effects[large] = PaneEffect{0, kLayerContent, entry("CRT").id};
    set_param("CRT", "u_curvature", 0.1f);
    out = render(large, kLayerContent, TargetFormat::rgba32f);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{399, 0}, std::pair{0, 299}, std::pair{399, 299}}) {
        // Bent past the edge, each corner samples nothing and comes out transparent black.
        EXPECT_EQ(out.pixel(x, y), (std::array<float, 4>{0, 0, 0, 0})) << x << "," << y;
    }
    // The centre stays opaque.
    EXPECT_EQ(out.pixel(200, 150)[3], 1.0f);
    EXPECT_EQ(out.pixel(200, 0)[3], 1.0f);  // the middle of an edge stays: its other axis is at the centre
}

TEST_F(BuiltinEffectsTest, FilmGrainLeavesTransparentPixelsAlone) {
    int32_t pane = pane_with(kW, kH, kLayerContent, busy);
    apply("Film Grain", pane);
    fx().set_time(1.3);
    PaneImage out = render(pane, kLayerContent);
    int changed = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            auto in = as_float(busy(x, y));
            auto got = out.pixel(x, y);
            // The transparent 3x3 corner must come out exactly as it went in, colour included.
            if (in[3] < 0.01f) {
                for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], in[c], kExact) << x << "," << y;
            } else if (std::fabs(got[0] - in[0]) > 0.5f * kByte) {
                ++changed;
            }
        }
    }
    EXPECT_GT(changed, 0);
}

TEST_F(BuiltinEffectsTest, PixelateSamplesBlockCentresSoSizeOneIsTheInput) {
    int32_t pane = pane_with(kW, kH, kLayerContent, busy);
    apply("Pixelate", pane);
    set_param("Pixelate", "u_pixel_size", 1.0f);
    // Size 1 gives back the input exactly.
    expect_picture(render(pane, kLayerContent), busy, kExact, "size 1");
    set_param("Pixelate", "u_pixel_size", 4.0f);
    PaneImage out = render(pane, kLayerContent);
    for (int y = 0; y < kH; ++y) {
        // At size 4 each pixel equals the top-left pixel of its 4x4 block, so (6, 9) must equal
        // (4, 8); the 16x12 pane holds exactly 4 by 3 blocks.
        for (int x = 0; x < kW; ++x) ASSERT_EQ(out.pixel(x, y), out.pixel(x / 4 * 4, y / 4 * 4)) << x << "," << y;
    }
}

TEST_F(BuiltinEffectsTest, GlitchWithoutIntensityNeverTriggers) {
    int32_t pane = pane_with(kW, kH, kLayerContent, busy);
    apply("Glitch", pane);
    set_param("Glitch", "u_intensity", 0.0f);
    // Several times, some far apart, so a trigger tied to time would show in one of them.
    for (double t : {0.0, 0.37, 1.0, 2.5, 7.9, 123.4}) {
        fx().set_time(t);
        expect_picture(render(pane, kLayerContent), busy, kExact, "glitch");
    }
}

TEST_F(BuiltinEffectsTest, MatrixRainWithoutDensityRainsOnlyWhereTheColumnHashIsZero) {
    int32_t pane = pane_with(kW, kH, kLayerContent, busy);
    apply("Matrix Rain", pane);
    set_param("Matrix Rain", "u_rain_density", 0.0f);
    // Cells are 4 pixels wide; the first column's hash is sin(0), exactly 0, so it may rain there.
    for (double t : {0.0, 0.6, 3.3}) {
        fx().set_time(t);
        PaneImage out = render(pane, kLayerContent);
        for (int y = 0; y < kH; ++y) {
            // Columns are checked from x = 4 on, leaving the first cell's four columns unchecked.
            for (int x = 4; x < kW; ++x) {
                auto got = out.pixel(x, y);
                auto want = as_float(busy(x, y));
                for (size_t c = 0; c < 4; ++c) ASSERT_NEAR(got[c], want[c], kExact) << x << "," << y;
            }
        }
    }
    // With full density it rains somewhere.
    set_param("Matrix Rain", "u_rain_density", 1.0f);
    set_param("Matrix Rain", "u_rain_opacity", 0.5f);
    PaneImage out = render(pane, kLayerContent);
    bool green = false;
    for (int y = 0; y < kH && !green; ++y) {
        // Rain shows as green raised more than two byte steps above the input.
        for (int x = 0; x < kW && !green; ++x) green = out.pixel(x, y)[1] > as_float(busy(x, y))[1] + 2 * kByte;
    }
    EXPECT_TRUE(green);
}

TEST_F(BuiltinEffectsTest, BloomAtFullThresholdIsTheLayerAndDrawsAtHalfSize) {
    int32_t pane = pane_with(kW, kH, kLayerContent, busy);
    apply("Bloom", pane);
    set_param("Bloom", "u_threshold", 1.0f);
    // At threshold 1 nothing glows, and the output is the layer.
    expect_picture(render(pane, kLayerContent), busy, kExact, "bloom");
    // Pass targets follow the scales 0.5, 0.5 and 1 of the 16x12 pane: 8x6, 8x6, then 16x12.
    EXPECT_EQ(host_effect("Bloom").last_targets, (std::vector<std::array<int, 2>>{{8, 6}, {8, 6}, {16, 12}}));
    // Below the threshold bright pixels glow.
    set_param("Bloom", "u_threshold", 0.1f);
    PaneImage out = render(pane, kLayerContent, TargetFormat::rgba32f);
    // busy(12, 10) is {180, 200, 135, 255}, green about 0.784, and the bloom must raise it past
    // about 0.834.
    EXPECT_GT(out.pixel(12, 10)[1], as_float(busy(12, 10))[1] + 0.05f);
}

TEST_F(BuiltinEffectsTest, CursorGlowOfRadiusOneUsesTheCentreAndItsFourNeighbours) {
    // One opaque white cursor pixel at (8, 6) on a clear layer.
    int32_t pane = pane_with(kW, kH, kLayerCursor, [](int x, int y) -> std::array<uint8_t, 4> {
        return x == 8 && y == 6 ? std::array<uint8_t, 4>{255, 255, 255, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
    });
    apply("Cursor Glow", pane);
    set_param("Cursor Glow", "u_glow_radius", 1.0f);
    PaneImage out = render(pane, kLayerCursor, TargetFormat::rgba32f);
    const float side = std::exp(-2.0f);  // exp(-1 / (1 * 0.5))
    // The total weight is the centre's 1 plus four neighbours at about 0.135 each, about 1.541.
    const float total = 1.0f + 4.0f * side;
    const float intensity = 0.8f;
    auto centre = out.pixel(8, 6);
    // The glow is added to the cursor: 1 + 0.8 / 1.541 is about 1.519, which the float target
    // keeps above 1.
    EXPECT_NEAR(centre[0], 1.0f + intensity / total, 1e-4);
    EXPECT_NEAR(centre[3], 1.0f, 1e-6);  // max(cursor, glow * intensity)
    for (auto [x, y] : {std::pair{9, 6}, std::pair{7, 6}, std::pair{8, 5}, std::pair{8, 7}}) {
        auto p = out.pixel(x, y);
        // Each neighbour gets 0.8 × 0.135 / 1.541, about 0.070, in red and in alpha alike.
        EXPECT_NEAR(p[0], intensity * side / total, 1e-4) << x << "," << y;
        EXPECT_NEAR(p[3], intensity * side / total, 1e-4) << x << "," << y;
    }
    // Diagonals and pixels two away get nothing, so radius 1 samples only the centre and its four
    // neighbours.
    for (auto [x, y] : {std::pair{9, 7}, std::pair{7, 5}, std::pair{10, 6}}) {
        EXPECT_EQ(out.pixel(x, y), (std::array<float, 4>{0, 0, 0, 0})) << x << "," << y;
    }
}

TEST_F(BuiltinEffectsTest, CursorTrailAfterABlackFrameIsTheCursorTimesItsAlpha) {
    // The four left columns carry a half-covered colour; the rest is clear.
    int32_t pane = pane_with(kW, kH, kLayerCursor, [](int x, int) -> std::array<uint8_t, 4> {
        return x < 4 ? std::array<uint8_t, 4>{200, 100, 50, 128} : std::array<uint8_t, 4>{0, 0, 0, 0};
    });
    apply("Cursor Trail", pane);
    PaneImage out = render(pane, kLayerCursor, TargetFormat::rgba32f);
    auto in = as_float({200, 100, 50, 128});
    auto p = out.pixel(1, 1);
    // With black before it, the colour is premultiplied by alpha, so red is 200/255 × 128/255,
    // about 0.394.
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(p[c], in[c] * in[3], 1e-5);
    EXPECT_NEAR(p[3], in[3], 1e-6);
    EXPECT_EQ(out.pixel(10, 1), (std::array<float, 4>{0, 0, 0, 0}));

    // The cursor moves on: where it was, a fading streak remains.
    fx().fill_layer(pane, kLayerCursor, {0, 0, 0, 0});
    out = render(pane, kLayerCursor, TargetFormat::rgba32f);
    // With the cursor gone, its old place keeps some alpha, while a pixel it never covered stays
    // clear.
    EXPECT_GT(out.pixel(1, 1)[3], 0.0f);
    EXPECT_EQ(out.pixel(10, 1), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(BuiltinEffectsTest, GhostingNeverDarkens) {
    auto bright = [](int x, int y) -> std::array<uint8_t, 4> {
        return {static_cast<uint8_t>(255 - x * 3), 230, static_cast<uint8_t>(200 + y), 255};
    };
    int32_t pane = pane_with(kW, kH, kLayerBackground, bright);
    apply("Ghosting", pane);
    // A first render of the bright background becomes the previous frame that later frames read.
    render(pane, kLayerComposite);
    for (int frame = 0; frame < 3; ++frame) {
        // Each frame replaces the background with busy made opaque.
        ASSERT_TRUE(fx().set_picture(pane, kLayerBackground, [&] {
            std::vector<uint8_t> rgba;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    auto c = busy(x, y);
                    c[3] = 255;
                    rgba.insert(rgba.end(), c.begin(), c.end());
                }
            }
            return rgba;
        }()));
        PaneImage out = render(pane, kLayerComposite);
        bool lingering = false;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                auto now = as_float(busy(x, y));
                auto got = out.pixel(x, y);
                // No colour channel may drop below the current frame.
                for (size_t c = 0; c < 3; ++c) ASSERT_GE(got[c], now[c] - kExact) << x << "," << y;
                // Lingering means green above the current frame by more than two byte steps;
                // bright's green of 230 is above busy's largest, 220.
                lingering = lingering || got[1] > now[1] + 2 * kByte;
            }
        }
        // The bright frame before shows through.
        if (frame == 0) {
            EXPECT_TRUE(lingering);
        }
    }
}

TEST_F(BuiltinEffectsTest, VignetteWithoutIntensityIsTheIdentityAndOtherwiseFollowsItsCurve) {
    auto opaque = [](int x, int y) -> std::array<uint8_t, 4> {
        auto c = busy(x, y);
        c[3] = 255;
        return c;
    };
    int32_t pane = pane_with(kW, kH, kLayerBackground, opaque);
    apply("Vignette", pane);
    set_param("Vignette", "u_intensity", 0.0f);
    // Intensity 0 gives back the opaque input.
    expect_picture(render(pane, kLayerComposite), opaque, kExact, "vignette 0");
    set_param("Vignette", "u_intensity", 0.5f);
    PaneImage out = render(pane, kLayerComposite, TargetFormat::rgba32f);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            float dx = (static_cast<float>(x) + 0.5f) / kW * 2.0f - 1.0f;
            float dy = (static_cast<float>(y) + 0.5f) / kH * 2.0f - 1.0f;
            // v is 1 within distance 0.4 of the centre and 0 from 0.8 outward, using the default
            // radius 0.8 and softness 0.4.
            float v = 1.0f - smoothstep(0.8f - 0.4f, 0.8f, std::sqrt(dx * dx + dy * dy));
            auto in = as_float(opaque(x, y));
            for (size_t c = 0; c < 3; ++c) {
                // At intensity 0.5 a pixel keeps half its colour plus the other half scaled by v,
                // so the corner (0, 0), about 1.31 out, comes out at half.
                float want = in[c] * 0.5f + (in[c] - in[c] * 0.5f) * v;
                ASSERT_NEAR(out.pixel(x, y)[c], want, 1e-4) << x << "," << y;
            }
        }
    }
}

TEST_F(BuiltinEffectsTest, ScrollbarPulseAndRainbowLeaveClearPixelsAndBoostFaintOnes) {
    auto bar = [](int x, int) -> std::array<uint8_t, 4> {
        // Columns from 12 on have alpha 77; the rest is nearly clear at alpha 2.
        return x >= 12 ? std::array<uint8_t, 4>{200, 200, 210, 77} : std::array<uint8_t, 4>{30, 60, 90, 2};
    };
    for (const char* name : {"Scrollbar Pulse", "Scrollbar Rainbow"}) {
        SCOPED_TRACE(name);
        int32_t pane = pane_with(kW, kH, kLayerScrollbar, bar);
        apply(name, pane);
        fx().set_time(0.8);
        PaneImage out = render(pane, kLayerScrollbar, TargetFormat::rgba32f);
        // The nearly clear pixel comes out as it went in.
        for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(out.pixel(3, 3)[c], as_float(bar(3, 3))[c], kExact);
        EXPECT_NEAR(out.pixel(13, 3)[3], 77.0f / 255.0f * 2.5f, 1e-5);  // an alpha of 0.3 becomes 0.75
        // Detached and removed from pane_effects so the next effect in the loop starts on its own
        // pane with nothing left from this one.
        plugin_host()->table->detach_effect(plugin_host(), entry(name).id, pane, kLayerScrollbar);
        fx_state()->pane_effects.erase(pane);
    }
}

TEST_F(BuiltinEffectsTest, BackgroundBlurKeepsAUniformColourAndIsTheBackgroundWithoutBlur) {
    auto uniform = [](int, int) -> std::array<uint8_t, 4> { return {60, 120, 180, 255}; };
    int32_t pane = pane_with(kW, kH, kLayerBackground, uniform);
    apply("Background Blur", pane);
    set_param("Background Blur", "u_blur_amount", 1.0f);
    // Blurring a uniform colour keeps it within about one byte step.
    expect_picture(render(pane, kLayerBackground), uniform, 1.01f * kByte, "uniform blurred");
    EXPECT_EQ(host_effect("Background Blur").last_targets, (std::vector<std::array<int, 2>>{{8, 6}, {8, 6}, {16, 12}}));

    int32_t busy_pane = pane_with(kW, kH, kLayerBackground, busy);
    // The second pane gets the same effect through the host table and pane_effects, as in the CRT
    // test, rather than through apply.
    plugin_host()->table->attach_effect(plugin_host(), entry("Background Blur").id, busy_pane, kLayerBackground, 0);
    fx_state()->pane_effects[busy_pane] = PaneEffect{0, kLayerBackground, entry("Background Blur").id};
    set_param("Background Blur", "u_blur_amount", 0.0f);
    // With a blur amount of 0, the output is the input.
    expect_picture(render(busy_pane, kLayerBackground), busy, kExact, "no blur");
}

TEST_F(BuiltinEffectsTest, NoTunableAtItsEndsMakesANaNOrAnInfinity) {
    fx().set_time(2.75);
    std::vector<int32_t> panes;
    for (const Builtin& b : builtins()) {
        // A 24x16 pane per effect with every layer filled from the sample pictures, so each effect
        // has something on the layer it reads.
        int32_t pane = fx().add_pane({24, 16, 4.0f, 6.0f});
        auto pictures = devhost::sample_terminal_pictures(24, 16, 4, 6);
        for (int32_t l = 0; l < devhost::kPaneLayers; ++l) {
            ASSERT_TRUE(fx().set_picture(pane, l, pictures[static_cast<size_t>(l)]));
        }
        apply(b.name, pane);
        // Each tunable is moved to its min and then its max while the others stay at their
        // defaults, and it is reset at the end of its round.
        for (const Tunable& t : b.tunables) {
            for (float end : {t.min, t.max}) {
                set_param(b.name, t.name, end);
                // Twice: the second frame reads the first through u_prev_frame.
                render(pane, b.layer, TargetFormat::rgba32f);
                PaneImage out = render(pane, b.layer, TargetFormat::rgba32f);
                ASSERT_FALSE(out.rgba.empty());
                // all_finite fails on any NaN or infinity, and the message names the effect, the
                // tunable and the end.
                EXPECT_TRUE(out.all_finite()) << b.name << " " << t.name << " = " << end;
            }
            set_param(b.name, t.name, t.value);
        }
    }
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
