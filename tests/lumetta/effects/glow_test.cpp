// The glows sample only where their layer holds anything. What they show
// must be what they showed when every pixel summed its whole disc: the two
// sources as they were are kept here, and both are drawn side by side on the
// same pictures at the smallest, the default and the largest radius.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devhost/services/pane_image.h"
#include "lumetta/effects/effect_sources.h"
#include "lumetta/effects/layer_name.h"
#include "tests/lumetta/lumetta_fixture.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

// The glows as they were: every pixel summing the whole disc around it.
constexpr const char* kWholeDiscBlur = R"glsl(
// A normalised Gaussian disc of radius r; the centre always counts with weight 1.
vec4 glow_blur(float r) {
    int n = int(r);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -n; y <= n; ++y) {
        for (int x = -n; x <= n; ++x) {
            vec2 offset = vec2(float(x), float(y));
            float d = length(offset);
            if (d > r) {
                continue;
            }
            float w = (x == 0 && y == 0) ? 1.0 : exp(-(d * d) / (r * r * 0.5));
            sum += w * texture(u_input, v_texcoord + offset / u_resolution);
            total += w;
        }
    }
    return sum / total;
}

)glsl";

constexpr const char* kCursorGlowHeadAsItWas = R"glsl(
// Cursor Glow — Soft bloom halo around the cursor.
// Default layer: cursor (2)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

uniform float u_glow_radius;     // @param min=1.0 max=30.0 default=10.0 step=1.0 label="Radius"
uniform float u_glow_intensity;  // @param min=0.0 max=2.0 default=0.8 step=0.1 label="Intensity"

)glsl";

constexpr const char* kCursorGlowMainAsItWas = R"glsl(void main() {
    vec4 cursor = texture(u_input, v_texcoord);
    vec4 glow = glow_blur(u_glow_radius);
    vec4 result = cursor + glow * u_glow_intensity;
    result.a = max(cursor.a, glow.a * u_glow_intensity);
    frag_color = result;
}
)glsl";

constexpr const char* kScrollbarGlowHeadAsItWas = R"glsl(
// Scrollbar Glow — Soft neon glow around the scrollbar thumb.
// Default layer: scrollbar (3)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

uniform float u_glow_radius;     // @param min=1.0 max=20.0 default=6.0 step=1.0 label="Radius"
uniform float u_glow_intensity;  // @param min=0.0 max=2.0 default=0.6 step=0.1 label="Intensity"
uniform float u_glow_hue;        // @param min=0.0 max=1.0 default=0.55 step=0.05 label="Hue"
uniform float u_alpha_boost;     // @param min=1.0 max=4.0 default=2.5 step=0.25 label="Opacity Boost"

vec3 hsv2rgb(float h, float s, float v) {
    vec3 p = abs(fract(vec3(h) + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return v * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), s);
}

)glsl";

constexpr const char* kScrollbarGlowMainAsItWas = R"glsl(void main() {
    vec4 bar = texture(u_input, v_texcoord);
    vec4 glow = glow_blur(u_glow_radius);
    vec3 tint = hsv2rgb(u_glow_hue, 0.8, 1.0);
    vec3 rgb = bar.rgb + glow.rgb * tint * u_glow_intensity;
    // The host draws the scrollbar faintly: the bar and its glow are both amplified.
    float alpha = min(max(bar.a, glow.a * u_glow_intensity) * u_alpha_boost, 1.0);
    frag_color = vec4(rgb, alpha);
}
)glsl";

std::string cursor_glow_as_it_was() {
    return std::string(kCursorGlowHeadAsItWas) + kWholeDiscBlur + kCursorGlowMainAsItWas;
}

std::string scrollbar_glow_as_it_was() {
    return std::string(kScrollbarGlowHeadAsItWas) + kWholeDiscBlur + kScrollbarGlowMainAsItWas;
}

const PluginDescriptor kNoEntries = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

using Rgba = std::array<uint8_t, 4>;
constexpr Rgba kClear = {0, 0, 0, 0};

// A layer picture of its own size: the test's pictures are functions of the size.
using SizedPicture = std::function<Rgba(int x, int y, int width, int height)>;

struct Scene {
    const char* what;
    int width, height;
    SizedPicture picture;  // null: the sample terminal session's own layer
};

Rgba session_layer(int x, int y, int width, int height, int32_t layer) {
    static std::vector<uint8_t> pixels;
    static int made_width = 0, made_height = 0;
    if (made_width != width || made_height != height) {
        pixels = devhost::sample_terminal_pictures(width, height, 8, 16)[static_cast<size_t>(layer)];
        made_width = width;
        made_height = height;
    }
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        // Blocks of 16 x 16 texels with a cursor or a thumb at the right edge.
        {"session 160x96", 160, 96, nullptr},
        // Blocks of 15 or 16 texels one way and 15 or 16 the other.
        {"session 157x93", 157, 93, nullptr},
        // Something in every corner: samples past the edge take the edge texel.
        {"corners", 96, 64,
         [](int x, int y, int w, int h) -> Rgba {
             if (x == 0 && y == 0) return {255, 40, 40, 255};
             if (x == w - 1 && y == h - 1) return {40, 255, 40, 128};
             if (x >= w - 3 && y == 0) return {40, 40, 255, 200};
             if (x == 0 && y >= h - 2) return {90, 90, 90, 30};
             return kClear;
         }},
        // Things far apart, half-covered pixels, colour without coverage.
        {"scattered", 96, 64,
         [](int x, int y, int, int) -> Rgba {
             if (x >= 20 && x < 26 && y >= 30 && y < 41) {
                 return {static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 5), 200,
                         static_cast<uint8_t>(40 + (x + y) % 5 * 50)};
             }
             if (x == 70 && y == 8) return {255, 255, 255, 255};
             if (x == 81 && y == 50) return {200, 100, 0, 0};
             return kClear;
         }},
        // One block for the whole layer.
        {"tiny", 20, 10,
         [](int x, int y, int, int) -> Rgba {
             return x == 13 && y == 4 ? Rgba{250, 250, 250, 220} : kClear;
         }},
        // Nothing at all.
        {"empty", 64, 48, [](int, int, int, int) -> Rgba { return kClear; }},
        // Everything at once.
        {"full", 48, 40,
         [](int x, int y, int, int) -> Rgba {
             return {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 6), 120, static_cast<uint8_t>(60 + x)};
         }},
    };
    return all;
}

class GlowTest : public LumettaTest {
protected:
    void SetUp() override {
        if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
        start();
        std::string error;
        baseline_ = host().roster().add(
            &kNoEntries,
            [] {
                PluginOptions o;
                o.name = "as it was";
                return o;
            }(),
            &error);
        ASSERT_NE(baseline_, nullptr) << error;
    }
    void TearDown() override {
        for (uint32_t id : made_) fx().destroy(id);
        LumettaTest::TearDown();
    }

    HostEffect& effect_as_it_was(const std::string& source) {
        std::string error;
        uint32_t id = fx().create(*baseline_, "as it was", {source}, {1.0f}, &error);
        EXPECT_NE(id, 0u) << error;
        made_.push_back(id);
        return *fx().effect(id);
    }

    int32_t pane_of(const Scene& scene, int32_t layer) {
        return pane_with(scene.width, scene.height, layer, [&](int x, int y) {
            return scene.picture ? scene.picture(x, y, scene.width, scene.height)
                                 : session_layer(x, y, scene.width, scene.height, layer);
        });
    }

    Plugin* baseline_ = nullptr;
    std::vector<uint32_t> made_;
};

void expect_same_picture(const PaneImage& now, const PaneImage& was, float tolerance, const std::string& what) {
    ASSERT_EQ(now.width, was.width) << what;
    ASSERT_EQ(now.height, was.height) << what;
    for (int y = 0; y < now.height; ++y) {
        for (int x = 0; x < now.width; ++x) {
            auto a = now.pixel(x, y);
            auto b = was.pixel(x, y);
            for (size_t c = 0; c < 4; ++c) {
                ASSERT_NEAR(a[c], b[c], tolerance) << what << " at " << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST_F(GlowTest, BothGlowsShowWhatTheirWholeDiscShowedAtEveryRadiusOnEveryScene) {
    struct Glow {
        const char* name;
        std::string as_it_was;
        int32_t layer;
    };
    const Glow glows[] = {{"Cursor Glow", cursor_glow_as_it_was(), kLayerCursor},
                          {"Scrollbar Glow", scrollbar_glow_as_it_was(), kLayerScrollbar}};
    for (const Glow& glow : glows) {
        HostEffect& was = effect_as_it_was(glow.as_it_was);
        for (const Scene& scene : scenes()) {
            const int32_t now_pane = pane_of(scene, glow.layer);
            const int32_t was_pane = pane_of(scene, glow.layer);
            apply(glow.name, now_pane);
            ASSERT_EQ(fx().attach(was, was_pane, glow.layer), "");
            for (float radius : {1.0f, 10.0f, 30.0f}) {
                set_param(glow.name, "u_glow_radius", radius);
                ASSERT_EQ(fx().set_param(was, "u_glow_radius", radius), "");
                const std::string what = std::string(glow.name) + " on " + scene.what + " radius " +
                                         std::to_string(static_cast<int>(radius));
                // A byte either way: the sums are added up in another order.
                expect_same_picture(render(now_pane, glow.layer), render(was_pane, glow.layer), 1.0f / 255.0f + 1e-6f,
                                    what);
                if (HasFatalFailure()) return;
            }
            ASSERT_EQ(fx().detach(was, was_pane, glow.layer), "");
        }
    }
}

TEST_F(GlowTest, FloatTargetsAgreeToFarBelowAByteAndAPastTheReachRadiusSumsTheWholeDisc) {
    HostEffect& was = effect_as_it_was(cursor_glow_as_it_was());
    const Scene& scene = scenes()[0];
    const int32_t now_pane = pane_of(scene, kLayerCursor);
    const int32_t was_pane = pane_of(scene, kLayerCursor);
    apply("Cursor Glow", now_pane);
    ASSERT_EQ(fx().attach(was, was_pane, kLayerCursor), "");
    // 50 reaches past the two blocks the passes before look at.
    for (float radius : {1.0f, 10.0f, 30.0f, 50.0f}) {
        set_param("Cursor Glow", "u_glow_radius", radius);
        ASSERT_EQ(fx().set_param(was, "u_glow_radius", radius), "");
        expect_same_picture(render(now_pane, kLayerCursor, TargetFormat::rgba32f),
                            render(was_pane, kLayerCursor, TargetFormat::rgba32f), 1e-4f,
                            "radius " + std::to_string(static_cast<int>(radius)));
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(host_effect("Cursor Glow").last_targets, (std::vector<std::array<int, 2>>{{10, 6}, {10, 6}, {160, 96}}));
}

// The two passes before the glow, read back exactly through a pass that
// copies each block's value to every pixel of its block.
constexpr const char* kShowBlocks = R"glsl(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
void main() {
    ivec2 blocks = textureSize(u_input, 0);
    frag_color = texelFetch(u_input, clamp(ivec2(v_texcoord * vec2(blocks)), ivec2(0), blocks - 1), 0);
}
)glsl";

using Code = std::array<int, 4>;
// A corner is kept as (its block's distance + 2) x 32 + its offset in that block.
constexpr int corner(int distance, int offset) {
    return (distance + 2) * 32 + offset;
}
constexpr Code kNothing = {255, 255, 0, 0};
constexpr Code kCannotTell = {254, 254, 254, 254};

struct BlockCase {
    const char* what;
    float reach_scale;  // the second pass's; the first is a 16th
    std::function<Rgba(int x, int y)> picture;
    std::vector<std::pair<std::array<int, 2>, Code>> blocks;  // a block and what the passes say of it
};

TEST_F(GlowTest, ThePassesBeforeFindTheBoxOfWhatTheBlocksUpToTwoAwayHold) {
    // 128 x 32 texels: 8 x 2 blocks of 16.
    const BlockCase cases[] = {
        {"a texel at (20, 5), in block (1, 0) at (4, 5), and a box from (81, 18) to (83, 30), in block (5, 1) "
         "from (1, 2) to (3, 14)",
         0.0625f,
         [](int x, int y) -> Rgba {
             if (x == 20 && y == 5) return {1, 0, 0, 0};
             if (x >= 81 && x <= 83 && y >= 18 && y <= 30) return {0, 0, 0, 9};
             return kClear;
         },
         {{{0, 0}, {corner(1, 4), corner(0, 5), corner(1, 4), corner(0, 5)}},
          {{0, 1}, {corner(1, 4), corner(-1, 5), corner(1, 4), corner(-1, 5)}},
          {{7, 0}, {corner(-2, 1), corner(1, 2), corner(-2, 3), corner(1, 14)}},
          // Three from the texel, too far, and one from the box.
          {{4, 1}, {corner(1, 1), corner(0, 2), corner(1, 3), corner(0, 14)}},
          // Two from each.
          {{3, 0}, {corner(-2, 4), corner(0, 5), corner(2, 3), corner(1, 14)}}}},
        {"a texel at (2, 2) alone",
         0.0625f,
         [](int x, int y) -> Rgba {
             return x == 2 && y == 2 ? Rgba{0, 0, 5, 0} : kClear;
         },
         {{{2, 1}, {corner(-2, 2), corner(-1, 2), corner(-2, 2), corner(-1, 2)}},
          {{3, 0}, kNothing},
          {{7, 1}, kNothing}}},
        // The second pass cannot tell which of its blocks are whose: the glow sums its whole disc.
        {"passes of different sizes", 0.125f, [](int, int) -> Rgba { return kClear; }, {{{5, 1}, kCannotTell}}},
    };
    for (const BlockCase& c : cases) {
        std::string error;
        uint32_t id = fx().create(*baseline_, "blocks", {kGlowExtentPassSource, kGlowReachPassSource, kShowBlocks},
                                  {0.0625f, c.reach_scale, 1.0f}, &error);
        ASSERT_NE(id, 0u) << error;
        made_.push_back(id);
        const int32_t pane = pane_with(128, 32, kLayerCursor, c.picture);
        ASSERT_EQ(fx().attach(*fx().effect(id), pane, kLayerCursor), "");
        PaneImage out = render(pane, kLayerCursor);
        for (const auto& [block, want] : c.blocks) {
            auto p = out.pixel(block[0] * 16 + 8, block[1] * 16 + 8);
            Code got{};
            for (size_t i = 0; i < 4; ++i) got[i] = static_cast<int>(std::lround(p[i] * 255.0f));
            EXPECT_EQ(got, want) << c.what << ": block " << block[0] << "," << block[1];
        }
    }
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
