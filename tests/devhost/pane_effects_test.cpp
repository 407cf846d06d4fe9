// Pane effects: terminal panes, real GLSL passes on the host's context, the
// host-provided uniforms, tunables, attachments and the faults of misuse.
#include <glad/gl.h>

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/gl_state_check.h"
#include "devhost/services/pane_effects.h"

namespace kelvane::devhost::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsNull;
using ::testing::NotNull;

// Copies u_input at each texcoord, so the output reproduces the layer or the previous pass.
constexpr const char* kIdentity = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
void main() { frag_color = texture(u_input, v_texcoord); }
)";

// The host's values, raw (read from a float target).
constexpr const char* kHostValues = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform vec2 u_resolution;
uniform float u_time;
uniform vec2 u_cell_size;
void main() { frag_color = vec4(u_resolution, u_time, u_cell_size.x); }
)";

// Writes the texcoord into red and green and the cell height into blue, so the test can read where
// each pixel samples.
constexpr const char* kTexcoords = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform vec2 u_cell_size;
void main() { frag_color = vec4(v_texcoord, u_cell_size.y, 1.0); }
)";

// Each render adds a quarter to red: what the previous frame held shows.
constexpr const char* kCounter = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
uniform sampler2D u_prev_frame;
void main() { frag_color = texture(u_prev_frame, v_texcoord) + vec4(0.25, 0.0, 0.0, 0.0); }
)";

// Reads no input at all, so any pass after it sees pure opaque red.
constexpr const char* kSolidRed = R"(#version 330 core
out vec4 frag_color;
void main() { frag_color = vec4(1.0, 0.0, 0.0, 1.0); }
)";

// u_input is the previous pass (red); u_original is still the layer.
constexpr const char* kInputAndOriginal = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
uniform sampler2D u_original;
void main() { frag_color = vec4(texture(u_input, v_texcoord).r, texture(u_original, v_texcoord).gba); }
)";

// u_gain carries a @param tag with default 2. u_plain has a GLSL initialiser of 0.25. main never
// reads u_unused. u_time is multiplied by zero, so it is read but changes nothing. The tunables
// test lists only u_gain and u_plain.
constexpr const char* kGain = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
uniform float u_time;
uniform float u_gain;  // @param min=0 max=4 default=2 step=0.1 label="Gain"
uniform float u_plain = 0.25;
uniform float u_unused;  // @param min=0 max=1 default=0.5
void main() { frag_color = vec4(texture(u_input, v_texcoord).rgb * u_gain + u_plain + u_time * 0.0, 1.0); }
)";

// The replacement source for kGain in the update test. u_gain keeps its name, u_bias is new with
// default 0.5, and u_plain is gone.
constexpr const char* kGainWithBias = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
uniform float u_bias;  // @param min=0 max=1 default=0.5 step=0.1 label="Bias"
uniform float u_gain;  // @param min=0 max=4 default=2 step=0.1 label="Gain"
void main() { frag_color = vec4(texture(u_input, v_texcoord).rgb * u_gain + u_bias, 1.0); }
)";

// Inverts colour and keeps alpha. Used on a layer and on the composite to trace the blend.
constexpr const char* kInvert = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
void main() { vec4 c = texture(u_input, v_texcoord); frag_color = vec4(1.0 - c.rgb, c.a); }
)";

// Uses the undeclared identifier nope, so compiling fails and the driver's log names it.
constexpr const char* kBroken = "#version 330 core\nout vec4 frag_color;\nvoid main() { frag_color = nope; }\n";

// One step of an 8-bit channel. Expected bytes are scaled by it to compare with normalised
// readback.
constexpr float kByte = 1.0f / 255.0f;
// A 32-bit float target, so values above 1 and raw uniform values such as 12.5 survive readback
// instead of being clipped to 0..1.
const RenderOptions kFloat{TargetFormat::rgba32f, true};

class PaneEffectsTest : public DevhostTest {
protected:
    // Registers a plug-in with kNoCallbacks under the given name. EXPECT rather than ASSERT lets
    // the helper return, and it yields nullptr if the roster refused.
    KelvaneHost* add(const char* name) {
        PluginOptions o;
        o.name = name;
        std::string error;
        Plugin* p = host().roster().add(&kNoCallbacks, o, &error);
        EXPECT_NE(p, nullptr) << error;
        return p ? p->host_object() : nullptr;
    }
    PaneEffects& fx() { return host().service<PaneEffects>(); }

    // Passes the pass count from the source list. An empty scale list becomes nullptr. A failed
    // creation returns id 0, as the tests check.
    uint32_t create(KelvaneHost* h, const char* name, std::vector<const char*> sources,
                    std::vector<float> scales = {}) {
        return h->table->create_effect(h, name, static_cast<int32_t>(sources.size()), sources.data(),
                                       scales.empty() ? nullptr : scales.data());
    }

    // A pane whose layer holds a picture made by `colour(x, y)`.
    int32_t pane_with(int w, int h, int32_t layer, const std::function<std::array<uint8_t, 4>(int, int)>& colour) {
        // Builds the picture row-major with the top row first, four bytes per pixel, so the buffer
        // is w*h*4 bytes. A failed set_picture is reported but the pane id is still returned.
        PaneSetup setup;
        setup.width = w;
        setup.height = h;
        int32_t id = fx().add_pane(setup);
        std::vector<uint8_t> rgba;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                auto c = colour(x, y);
                rgba.insert(rgba.end(), c.begin(), c.end());
            }
        }
        std::string error;
        EXPECT_TRUE(fx().set_picture(id, layer, rgba, &error)) << error;
        return id;
    }

    // A failed render is reported and yields an empty PaneImage, so later pixel reads do not
    // dereference an empty optional.
    PaneImage render(int32_t pane, int32_t layer, const RenderOptions& how = {}) {
        std::string error;
        auto image = fx().render(pane, layer, how, &error);
        EXPECT_TRUE(image) << error;
        return image ? *image : PaneImage{};
    }
};

// Channel values grow 16 per pixel. On the 8x4 panes used here red peaks at 112 and green at 48,
// well inside a byte, and blue and alpha are fixed.
std::array<uint8_t, 4> gradient(int x, int y) {
    return {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 200, 255};
}

TEST_F(PaneEffectsTest, RealGlslIsCompiledAndTheDriversLogTellsWhyNot) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    // Asking with id 0 reads the error of the last failed creation, which has no effect id of its
    // own.
    EXPECT_THAT(t->get_effect_error(h, 0), IsNull());  // no creation failed yet

    EXPECT_EQ(create(h, "broken", {kBroken}), 0u);
    ASSERT_THAT(t->get_effect_error(h, 0), NotNull());
    EXPECT_THAT(t->get_effect_error(h, 0), HasSubstr("nope"));  // the driver names what it did not know

    // The second pass is broken. The message prefixes its zero-based index, so the whole effect
    // fails and returns 0.
    EXPECT_EQ(create(h, "two", {kIdentity, kBroken}, {1.0f, 1.0f}), 0u);
    EXPECT_THAT(t->get_effect_error(h, 0), HasSubstr("pass 1: "));

    // A fragment stage that reads v_texcoord links with the host's vertex stage.
    uint32_t id = create(h, "identity", {kIdentity});
    EXPECT_NE(id, 0u);
    int32_t pane = pane_with(8, 4, kContentLayer, gradient);
    // attach answers with an empty string on success and a reason otherwise.
    ASSERT_EQ(fx().attach(*fx().effect(id), pane, kContentLayer), "");
    PaneImage out = render(pane, kContentLayer);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            auto want = gradient(x, y);
            auto got = out.pixel(x, y);
            // An identity pass reproduces each byte: e.g. pixel (3,2) is 48,32,200,255, read back
            // as 48*kByte and so on.
            for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c] * kByte, 1e-6) << x << "," << y;
        }
    }

    // The test switch fails creation as a compile error would, by name or for all.
    fx().refuse_creation_of("Named");
    EXPECT_EQ(create(h, "Named", {kIdentity}), 0u);
    EXPECT_THAT(t->get_effect_error(h, 0), HasSubstr("\"Named\" refused"));
    EXPECT_NE(create(h, "Other", {kIdentity}), 0u);
    fx().refuse_all_creation(true);
    EXPECT_EQ(create(h, "Other", {kIdentity}), 0u);
    fx().allow_all_creation();
    EXPECT_NE(create(h, "Named", {kIdentity}), 0u);
    // Every effect is destroyed before the plug-in unloads, since leftovers are reported as a
    // fault.
    for (const HostEffect* e : fx().effects()) t->destroy_effect(h, e->id);
}

TEST_F(PaneEffectsTest, HostUniformsAreTheTargetTheClockAndTheCells) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    // Width 16, height 8, then cell width 7 and cell height 13. The shaders read these back as
    // u_cell_size.x and .y.
    PaneSetup setup{16, 8, 7.0f, 13.0f};
    int32_t pane = fx().add_pane(setup);
    // Scale 0.5 gives this pass an 8x4 target, so u_resolution is the pass's own size, not the
    // pane's 16x8.
    uint32_t values = create(h, "values", {kHostValues}, {0.5f});
    uint32_t coords = create(h, "coords", {kTexcoords});
    ASSERT_EQ(fx().attach(*fx().effect(values), pane, kBackgroundLayer), "");
    ASSERT_EQ(fx().attach(*fx().effect(coords), pane, kCursorLayer), "");

    fx().set_time(12.5);
    auto v = render(pane, kBackgroundLayer, kFloat).pixel(3, 2);
    EXPECT_FLOAT_EQ(v[0], 8.0f);  // the pass's own target: half the layer
    EXPECT_FLOAT_EQ(v[1], 4.0f);
    EXPECT_FLOAT_EQ(v[2], 12.5f);
    EXPECT_FLOAT_EQ(v[3], 7.0f);
    // last_targets records the size of each pass's target in the latest render.
    EXPECT_EQ(fx().effect(values)->last_targets, (std::vector<std::array<int, 2>>{{8, 4}}));

    // Without a fixed time, u_time is the host clock.
    fx().set_time(std::nullopt);
    // With no fixed time, u_time must equal whatever the host clock reads after these frames ran.
    host().frames().run(3, 0.5);
    EXPECT_FLOAT_EQ(render(pane, kBackgroundLayer, kFloat).pixel(0, 0)[2],
                    static_cast<float>(host().frames().clock().now()));

    // v_texcoord runs from the first pixel of the first row; cell height reaches the pass.
    PaneImage c = render(pane, kCursorLayer, kFloat);
    // Texcoords sit at pixel centres: x=15 gives 15.5/16 = 0.96875 and y=7 gives 7.5/8 = 0.9375.
    // Row 0 has the smallest y, so picture rows and texcoords run the same way.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 0}, std::pair{3, 7}}) {
        auto p = c.pixel(x, y);
        EXPECT_NEAR(p[0], (static_cast<float>(x) + 0.5f) / 16.0f, 1e-5) << x << "," << y;
        EXPECT_NEAR(p[1], (static_cast<float>(y) + 0.5f) / 8.0f, 1e-5) << x << "," << y;
        EXPECT_FLOAT_EQ(p[2], 13.0f);
    }
    h->table->destroy_effect(h, values);
    h->table->destroy_effect(h, coords);
}

TEST_F(PaneEffectsTest, PassesDrawAtTheirScaleWithLinearFilteringAndSeeTheOriginal) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    // Black and white columns: a half-size target with linear filtering averages them.
    int32_t pane = pane_with(16, 8, kContentLayer, [](int x, int) -> std::array<uint8_t, 4> {
        return x % 2 ? std::array<uint8_t, 4>{255, 255, 255, 255} : std::array<uint8_t, 4>{0, 0, 0, 255};
    });
    uint32_t half = create(h, "half", {kIdentity}, {0.5f});
    ASSERT_EQ(fx().attach(*fx().effect(half), pane, kContentLayer), "");
    PaneImage out = render(pane, kContentLayer, kFloat);
    // The 8x4 target samples between each black and white pair, getting 0.5. Scaling back up to 16
    // columns keeps 0.5 in every column.
    for (int x = 0; x < 16; ++x) EXPECT_NEAR(out.pixel(x, 3)[0], 0.5f, 1e-3) << x;
    h->table->detach_effect(h, half, pane, kContentLayer);

    // Scales apply to the layer size, not the previous pass: 16x8 gives 8x4, 4x2 and 16x8. The
    // last pass is full size even though its input is 4x2.
    uint32_t three = create(h, "three", {kSolidRed, kIdentity, kInputAndOriginal}, {0.5f, 0.25f, 1.0f});
    ASSERT_NE(three, 0u);
    ASSERT_EQ(fx().attach(*fx().effect(three), pane, kContentLayer), "");
    out = render(pane, kContentLayer, kFloat);
    EXPECT_EQ(fx().effect(three)->last_targets, (std::vector<std::array<int, 2>>{{8, 4}, {4, 2}, {16, 8}}));
    // Red comes through two passes from kSolidRed. Green is sampled from u_original, so it still
    // shows the black and white columns.
    for (int x : {0, 1}) {
        auto p = out.pixel(x, 0);
        EXPECT_FLOAT_EQ(p[0], 1.0f);                 // from the earlier passes
        EXPECT_FLOAT_EQ(p[1], x % 2 ? 1.0f : 0.0f);  // the layer itself
    }
    // half is only detached, not destroyed, so it still needs destroying here.
    h->table->destroy_effect(h, half);
    h->table->destroy_effect(h, three);
}

TEST_F(PaneEffectsTest, EachAttachmentKeepsItsOwnPreviousFrame) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    int32_t a = fx().add_pane({8, 8, 8.0f, 8.0f});
    int32_t b = fx().add_pane({8, 8, 8.0f, 8.0f});
    uint32_t counter = create(h, "counter", {kCounter});
    // One effect attached three times, once to each of these three places: pane a content, pane b
    // content and pane a cursor. Each attachment gets its own previous-frame texture.
    HostEffect& e = *fx().effect(counter);
    ASSERT_EQ(fx().attach(e, a, kContentLayer), "");
    ASSERT_EQ(fx().attach(e, b, kContentLayer), "");
    ASSERT_EQ(fx().attach(e, a, kCursorLayer), "");
    // Each render of the same attachment adds 0.25 to what it drew last: 0.25, 0.5, 0.75.
    EXPECT_FLOAT_EQ(render(a, kContentLayer, kFloat).pixel(1, 1)[0], 0.25f);  // the first previous frame is clear
    EXPECT_FLOAT_EQ(render(a, kContentLayer, kFloat).pixel(1, 1)[0], 0.5f);
    EXPECT_FLOAT_EQ(render(a, kContentLayer, kFloat).pixel(1, 1)[0], 0.75f);
    // Pane b and a's cursor layer start from their own clear frames, unaffected by a's content
    // renders.
    EXPECT_FLOAT_EQ(render(b, kContentLayer, kFloat).pixel(1, 1)[0], 0.25f);
    EXPECT_FLOAT_EQ(render(a, kCursorLayer, kFloat).pixel(1, 1)[0], 0.25f);
    // Detaching and attaching again starts from a clear frame.
    h->table->detach_effect(h, counter, a, kContentLayer);
    // The fourth argument is 0, the only value attach accepts (see the misuse test).
    h->table->attach_effect(h, counter, a, kContentLayer, 0);
    EXPECT_FLOAT_EQ(render(a, kContentLayer, kFloat).pixel(1, 1)[0], 0.25f);
    h->table->destroy_effect(h, counter);
}

TEST_F(PaneEffectsTest, TunablesStartAtTheirDefaultsAndAreListedCompactly) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    uint32_t id = create(h, "gain", {kGain});
    ASSERT_NE(id, 0u);
    // Samplers, host uniforms and uniforms the compiler dropped are not listed.
    EXPECT_STREQ(t->get_effect_params(h, id),
                 R"([{"name":"u_gain","type":"float","value":2},{"name":"u_plain","type":"float","value":0.25}])");

    // 51/255 = 0.2 in red and 102/255 = 0.4 in green.
    int32_t pane = pane_with(4, 4, kContentLayer, [](int, int) { return std::array<uint8_t, 4>{51, 102, 0, 255}; });
    ASSERT_EQ(fx().attach(*fx().effect(id), pane, kContentLayer), "");
    auto p = render(pane, kContentLayer, kFloat).pixel(0, 0);
    // Defaults in use: 0.2 * 2 + 0.25 = 0.65.
    EXPECT_NEAR(p[0], 0.2f * 2 + 0.25f, 1e-5);
    t->set_effect_param(h, id, "u_gain", 3.0f);
    t->set_effect_param(h, id, "u_plain", 0.0f);
    p = render(pane, kContentLayer, kFloat).pixel(0, 0);
    // Gain 3 and plain 0 give red 0.2 * 3 = 0.6 and green 0.4 * 3 = 1.2.
    EXPECT_NEAR(p[0], 0.6f, 1e-5);
    EXPECT_NEAR(p[1], 1.2f, 1e-5);  // a float target keeps what an 8-bit one would clip
    // The listing reflects set values. Whole numbers print without a decimal point.
    EXPECT_STREQ(t->get_effect_params(h, id),
                 R"([{"name":"u_gain","type":"float","value":3},{"name":"u_plain","type":"float","value":0}])");
    t->destroy_effect(h, id);
}

TEST_F(PaneEffectsTest, AnUpdateSwapsThePassOnlyWhenItCompiles) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    uint32_t id = create(h, "gain", {kGain});
    int32_t pane = pane_with(4, 4, kContentLayer, [](int, int) { return std::array<uint8_t, 4>{51, 0, 0, 255}; });
    t->attach_effect(h, id, pane, kContentLayer, 0);
    t->set_effect_param(h, id, "u_gain", 3.0f);
    float before = render(pane, kContentLayer, kFloat).pixel(0, 0)[0];
    // Gain 3 plus u_plain's initial 0.25: 0.2 * 3 + 0.25 = 0.85.
    EXPECT_NEAR(before, 0.2f * 3 + 0.25f, 1e-5);
    EXPECT_THAT(t->get_effect_error(h, id), IsNull());

    // A failed update returns 0 and records the compile log under the effect's own id.
    EXPECT_EQ(t->update_effect_source(h, id, 0, kBroken), 0);
    ASSERT_THAT(t->get_effect_error(h, id), NotNull());
    EXPECT_THAT(t->get_effect_error(h, id), HasSubstr("nope"));
    EXPECT_FLOAT_EQ(render(pane, kContentLayer, kFloat).pixel(0, 0)[0], before);  // the old pass still draws

    // A compiling update returns non-zero and replaces pass 0 in place.
    EXPECT_NE(t->update_effect_source(h, id, 0, kGainWithBias), 0);
    const HostEffect* e = fx().effect(id);
    ASSERT_NE(e, nullptr);
    // The existing attachment survives the swap, so no re-attach is needed.
    EXPECT_NE(e->attachment(pane, kContentLayer), nullptr);
    // Values survive for the same names; new names start at their defaults.
    EXPECT_STREQ(t->get_effect_params(h, id),
                 R"([{"name":"u_bias","type":"float","value":0.5},{"name":"u_gain","type":"float","value":3}])");
    // u_gain keeps 3 and u_bias starts at 0.5: 0.2 * 3 + 0.5 = 1.1. u_plain no longer contributes.
    EXPECT_NEAR(render(pane, kContentLayer, kFloat).pixel(0, 0)[0], 0.2f * 3 + 0.5f, 1e-5);
    t->destroy_effect(h, id);
}

TEST_F(PaneEffectsTest, TheCompositeBlendsTheProcessedLayersThenRunsItsOwnEffects) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    int32_t pane = pane_with(4, 4, kBackgroundLayer, [](int, int) { return std::array<uint8_t, 4>{0, 0, 255, 255}; });
    // Content is red at alpha 128 over an opaque blue background.
    fx().fill_layer(pane, kContentLayer, {255, 0, 0, 128});
    auto p = render(pane, kCompositeLayer).pixel(2, 2);
    // Blended by content alpha: red 255 * 128/255 = 128 and blue 255 * 127/255 = 127, within a
    // byte and a half.
    EXPECT_NEAR(p[0], 128 * kByte, 1.5f * kByte);
    EXPECT_NEAR(p[2], 127 * kByte, 1.5f * kByte);
    EXPECT_NEAR(p[3], 1.0f, 1e-6);

    uint32_t invert = create(h, "invert", {kInvert});
    h->table->attach_effect(h, invert, pane, kContentLayer, 0);
    h->table->attach_effect(h, invert, pane, kCompositeLayer, 0);
    // Content inverted (cyan, half covering), blended over blue, then the whole inverted.
    p = render(pane, kCompositeLayer).pixel(1, 1);
    EXPECT_NEAR(p[0], 1.0f, 1.5f * kByte);
    EXPECT_NEAR(p[1], 1.0f - 128 * kByte, 1.5f * kByte);
    EXPECT_NEAR(p[2], 0.0f, 1.5f * kByte);
    // A layer alone is that layer after its effects.
    EXPECT_NEAR(render(pane, kContentLayer).pixel(1, 1)[1], 1.0f, 1e-6);
    h->table->destroy_effect(h, invert);
}

TEST_F(PaneEffectsTest, MisuseIsAFaultAndChangesNothing) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* a = add("alpha");
    KelvaneHost* b = add("beta");
    const KelvaneHostTable* t = a->table;
    // A pane with the default setup, used for the attach and detach cases.
    int32_t pane = fx().add_pane();
    uint32_t mine = create(a, "mine", {kGain});
    uint32_t theirs = create(b, "theirs", {kIdentity});
    uint32_t gone = create(a, "gone", {kIdentity});
    // Destroyed at once so a second destroy hits the destroyed-id fault.
    t->destroy_effect(a, gone);
    t->attach_effect(a, mine, pane, kContentLayer, 0);
    // With a count of 1 only the first source is read. A count of 2 reaches the null second
    // source.
    const char* two[2] = {kIdentity, nullptr};
    // Rows are zero, NaN, 5 in the second slot, and negative. The table cases pass a count of 1
    // and so read only the first scale of a row.
    const float bad_scales[][2] = {{0.0f, 1.0f}, {NAN, 1.0f}, {1.0f, 5.0f}, {-1.0f, 1.0f}};
    struct Case {
        const char* op;
        std::string fault;
        std::function<void()> call;
    };
    // Each case makes one bad call. The loop then expects a fault from that operation whose text
    // contains the given fragment. Calls that return values also check the failure value.
    const std::vector<Case> cases = {
        {"destroy_effect", "unknown effect 999", [&] { t->destroy_effect(a, 999); }},
        {"destroy_effect", "effect id 0", [&] { t->destroy_effect(a, 0); }},
        {"destroy_effect", "effect " + std::to_string(gone) + " was destroyed", [&] { t->destroy_effect(a, gone); }},
        {"destroy_effect", "belongs to another plug-in", [&] { t->destroy_effect(a, theirs); }},
        {"create_effect", "name is null", [&] { EXPECT_EQ(t->create_effect(a, nullptr, 1, two, nullptr), 0u); }},
        {"create_effect", "empty name", [&] { EXPECT_EQ(t->create_effect(a, "", 1, two, nullptr), 0u); }},
        {"create_effect", "pass count 0 is outside 1..8",
         [&] { EXPECT_EQ(t->create_effect(a, "x", 0, two, nullptr), 0u); }},
        {"create_effect", "pass count 9 is outside", [&] { EXPECT_EQ(t->create_effect(a, "x", 9, two, nullptr), 0u); }},
        {"create_effect", "null source array", [&] { EXPECT_EQ(t->create_effect(a, "x", 1, nullptr, nullptr), 0u); }},
        {"create_effect", "source of pass 1 is null",
         [&] { EXPECT_EQ(t->create_effect(a, "x", 2, two, nullptr), 0u); }},
        {"create_effect", "scale 0.000000 of pass 0",
         [&] { EXPECT_EQ(t->create_effect(a, "x", 1, two, bad_scales[0]), 0u); }},
        {"create_effect", "scale nan of pass 0",
         [&] { EXPECT_EQ(t->create_effect(a, "x", 1, two, bad_scales[1]), 0u); }},
        {"create_effect", "scale -1.000000 of pass 0",
         [&] { EXPECT_EQ(t->create_effect(a, "x", 1, two, bad_scales[3]), 0u); }},
        {"update_effect_source", "has no pass 1",
         [&] { EXPECT_EQ(t->update_effect_source(a, mine, 1, kIdentity), 0); }},
        {"update_effect_source", "has no pass -1",
         [&] { EXPECT_EQ(t->update_effect_source(a, mine, -1, kIdentity), 0); }},
        {"update_effect_source", "null source", [&] { EXPECT_EQ(t->update_effect_source(a, mine, 0, nullptr), 0); }},
        {"get_effect_error", "unknown effect 999", [&] { EXPECT_THAT(t->get_effect_error(a, 999), IsNull()); }},
        {"attach_effect", "layer 4 is outside -1..3", [&] { t->attach_effect(a, mine, pane, 4, 0); }},
        {"attach_effect", "layer -2 is outside -1..3", [&] { t->attach_effect(a, mine, pane, -2, 0); }},
        {"attach_effect", "unknown pane 77", [&] { t->attach_effect(a, mine, 77, kContentLayer, 0); }},
        {"attach_effect", "attached to pane " + std::to_string(pane) + " content already",
         [&] { t->attach_effect(a, mine, pane, kContentLayer, 0); }},
        {"attach_effect", "fourth argument 1 is not 0", [&] { t->attach_effect(a, mine, pane, kCursorLayer, 1); }},
        {"detach_effect", "is not attached to pane " + std::to_string(pane) + " cursor",
         [&] { t->detach_effect(a, mine, pane, kCursorLayer); }},
        {"detach_effect", "layer 9 is outside", [&] { t->detach_effect(a, mine, pane, 9); }},
        {"detach_effect", "unknown pane 77", [&] { t->detach_effect(a, mine, 77, kContentLayer); }},
        {"set_effect_param", "has no tunable float \"u_input\"", [&] { t->set_effect_param(a, mine, "u_input", 1); }},
        {"set_effect_param", "is not finite", [&] { t->set_effect_param(a, mine, "u_gain", INFINITY); }},
        {"set_effect_param", "uniform name is null", [&] { t->set_effect_param(a, mine, nullptr, 1); }},
        {"get_effect_params", "belongs to another plug-in",
         [&] { EXPECT_THAT(t->get_effect_params(a, theirs), IsNull()); }},
    };
    for (const Case& c : cases) {
        c.call();
        // Each call must leave its own fault before the next case runs.
        expect_fault(c.op, c.fault);
    }
    // The one scale case the table cannot name by its text: above the largest.
    EXPECT_EQ(t->create_effect(a, "x", 2, std::array<const char*, 2>{kIdentity, kIdentity}.data(), bad_scales[2]), 0u);
    expect_fault("create_effect", "scale 5.000000 of pass 1");
    // Nothing changed: one attachment, the effects as they were.
    EXPECT_EQ(fx().effect(mine)->attachments.size(), 1u);
    EXPECT_EQ(fx().effects().size(), 2u);
    EXPECT_EQ(fx().effect(mine)->tunable("u_gain")->value, 2.0f);
    t->destroy_effect(a, mine);
    b->table->destroy_effect(b, theirs);
}

TEST_F(PaneEffectsTest, RenderingLeavesTheGlStateAsItFoundIt) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    int32_t pane = pane_with(8, 8, kContentLayer, gradient);
    uint32_t id = create(h, "three", {kSolidRed, kIdentity, kInputAndOriginal}, {0.5f, 0.5f, 1.0f});
    h->table->attach_effect(h, id, pane, kContentLayer, 0);
    // The test's own GL calls need the host context current on this thread.
    ASSERT_TRUE(host().gl().context()->make_current());

    // Some state a terminal might have bound while it asks for a pane.
    GLuint texture = 0, buffer = 0, vertex_array = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glGenBuffers(1, &buffer);
    glGenVertexArrays(1, &vertex_array);
    glGenFramebuffers(1, &framebuffer);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindVertexArray(vertex_array);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 2, 3, 4);
    glViewport(5, 6, 7, 8);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    // Snapshot of the draw state before rendering, compared after it.
    GlDrawState before = read_gl_draw_state();

    render(pane, kCompositeLayer);

    // On a mismatch, the message lists which state changed.
    EXPECT_EQ(read_gl_draw_state(), before)
        << ::testing::PrintToString(describe_gl_changes(before, read_gl_draw_state()));
    // Direct queries for a few values, including texture unit 2 while unit 1 stays active, the
    // framebuffer, unpack alignment, clear colour and write mask.
    GLint bound = 0, unit2 = 0, align = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit2);
    glActiveTexture(GL_TEXTURE1);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);
    EXPECT_EQ(static_cast<GLuint>(unit2), texture);
    EXPECT_EQ(align, 8);
    EXPECT_FLOAT_EQ(clear[2], 0.3f);
    EXPECT_EQ(mask[1], GL_FALSE);
    // Rendering must also leave no GL error pending.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Objects are unbound before deletion, then the effect is destroyed.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteVertexArrays(1, &vertex_array);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
    h->table->destroy_effect(h, id);
}

TEST_F(PaneEffectsTest, AReplacedContextRebuildsEffectsFromTheirSources) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    int32_t pane = pane_with(8, 4, kContentLayer, gradient);
    uint32_t gain = create(h, "gain", {kGain});
    uint32_t counter = create(h, "counter", {kCounter});
    h->table->attach_effect(h, gain, pane, kContentLayer, 0);
    h->table->attach_effect(h, counter, pane, kCursorLayer, 0);
    // A non-default gain, so an identical image after the swap shows the tunable value was kept.
    h->table->set_effect_param(h, gain, "u_gain", 0.5f);
    PaneImage first = render(pane, kContentLayer, kFloat);
    render(pane, kCursorLayer, kFloat);
    // Swaps the GL context. Effects must be rebuilt from their stored sources, since programs from
    // the old context are gone.
    ASSERT_TRUE(host().gl().replace());
    PaneImage again = render(pane, kContentLayer, kFloat);
    EXPECT_EQ(again.rgba, first.rgba);
    // The previous frame went with the old context.
    EXPECT_FLOAT_EQ(render(pane, kCursorLayer, kFloat).pixel(0, 0)[0], 0.25f);
    h->table->destroy_effect(h, gain);
    h->table->destroy_effect(h, counter);
}

// Needs no GL context, so it is not skipped without one.
TEST_F(PaneEffectsTest, TheFocusedPaneIsATerminalPaneOrAPanelsPane) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    // 0 means no pane is focused.
    EXPECT_EQ(t->get_focused_pane(h), 0);
    int32_t first = fx().add_pane();
    int32_t second = fx().add_pane();
    EXPECT_EQ(t->get_focused_pane(h), first);          // the first pane takes the focus
    // A width of 0 is refused and yields pane id 0.
    EXPECT_EQ(fx().add_pane({0, 10, 8.0f, 8.0f}), 0);  // no such pane
    int32_t panel = t->create_widget_panel(h, "right", 0.5f, "P");
    t->set_panel_root(h, panel, t->create_column(h, 0));
    // A panel gets its own pane id, distinct from both terminal panes.
    EXPECT_EQ(t->get_focused_pane(h), first);  // a new panel does not take it from a pane
    int32_t panel_pane = t->get_panel_pane(h, panel);
    EXPECT_NE(panel_pane, first);
    EXPECT_NE(panel_pane, second);
    ASSERT_TRUE(fx().focus_pane(second));
    EXPECT_EQ(t->get_focused_pane(h), second);
    ASSERT_TRUE(fx().focus_pane(panel_pane));
    EXPECT_EQ(t->get_focused_pane(h), panel_pane);
    EXPECT_EQ(t->is_panel_focused(h, panel), 1);
    ASSERT_TRUE(fx().focus_pane(first));
    EXPECT_EQ(t->is_panel_focused(h, panel), 0);
    ASSERT_TRUE(fx().close_pane(first));
    // Closing the focused pane leaves nothing focused rather than moving the focus.
    EXPECT_EQ(t->get_focused_pane(h), 0);
    // Closed and unknown panes cannot take the focus.
    EXPECT_FALSE(fx().focus_pane(first));
    EXPECT_FALSE(fx().focus_pane(999));
}

TEST_F(PaneEffectsTest, AClosedPaneTakesItsAttachmentsWithIt) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    int32_t pane = fx().add_pane();
    int32_t other = fx().add_pane();
    uint32_t id = create(h, "identity", {kIdentity});
    t->attach_effect(h, id, pane, kContentLayer, 0);
    t->attach_effect(h, id, other, kContentLayer, 0);
    ASSERT_TRUE(fx().close_pane(pane));
    // Only the attachment on the closed pane went. The one on the other pane remains.
    EXPECT_EQ(fx().effect(id)->attachments.size(), 1u);
    t->detach_effect(h, id, pane, kContentLayer);  // harmless: the plug-in may not know yet
    t->attach_effect(h, id, pane, kContentLayer, 0);
    // Attaching to a closed pane is a fault that names the pane.
    expect_fault("attach_effect", "pane " + std::to_string(pane) + " was closed");
    std::string error;
    // Rendering a closed pane fails with a reason instead of producing an image.
    EXPECT_FALSE(fx().render(pane, kCompositeLayer, {}, &error));
    EXPECT_THAT(error, HasSubstr("no open terminal pane"));
    // A panel's pane takes effects too, while the panel is open.
    int32_t panel = t->create_widget_panel(h, "right", 0.5f, "P");
    int32_t panel_pane = t->get_panel_pane(h, panel);
    t->attach_effect(h, id, panel_pane, kCompositeLayer, 0);
    ASSERT_TRUE(host().screen().close_panel(panel));
    t->detach_effect(h, id, panel_pane, kCompositeLayer);
    t->destroy_effect(h, id);
}

TEST_F(PaneEffectsTest, EffectsAPlugInLeavesBehindAreAFault) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    KelvaneHost* h = add("alpha");
    create(h, "one", {kIdentity});
    create(h, "two", {kIdentity});
    // Unloading with two effects still alive reports a single fault with the count and removes
    // them all.
    host().roster().unload(*host().roster().find("alpha"));
    expect_fault("destroy_effect", "2 effect(s) never destroyed");
    EXPECT_TRUE(fx().effects().empty());
}

}  // namespace
}  // namespace kelvane::devhost::testing
