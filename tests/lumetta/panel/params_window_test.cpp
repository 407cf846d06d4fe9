// The parameter window: its size, its sliders' keys, labels and ranges (from
// a built-in's own comments or an external file's annotations), what a moved
// slider tunes, and how the window follows the commands.
#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "devhost/services/tool_windows.h"
#include "lumetta/effects/builtin_effects.h"
#include "lumetta/effects/layer_name.h"
#include "lumetta/panel/params_window_view.h"
#include "plugin_support/param_annotations.h"
#include "tests/lumetta/lumetta_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

using devhost::ToolWindow;
using devhost::ToolWindows;
using devhost::WindowItem;
using devhost::WindowItemKind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One float uniform per name, each added to red so every one stays active.
std::string floats_source(const std::vector<std::string>& names, const std::string& annotations = "") {
    // The annotations come before #version, which is where external files keep their "@param"
    // comments.
    std::string s =
        annotations + "#version 330 core\nin vec2 v_texcoord;\nout vec4 frag_color;\n" + "uniform sampler2D u_input;\n";
    // With no names the sum stays "0.0", and the shader has no float uniforms.
    std::string sum = "0.0";
    for (const std::string& n : names) {
        s += "uniform float " + n + ";\n";
        sum += " + " + n;
    }
    return s + "void main() {\n    vec4 c = texture(u_input, v_texcoord);\n" + "    frag_color = vec4(clamp(c.r + " +
           sum + ", 0.0, 1.0), c.gba);\n}\n";
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    // Names run from u_p0 to u_p<count-1>.
    for (int i = 0; i < count; ++i) names.push_back("u_p" + std::to_string(i));
    return names;
}

class ParamsWindowTest : public LumettaTest {
protected:
    test_support::TempDir dir{"lumetta-params"};

    ToolWindows& windows() { return host().service<ToolWindows>(); }
    // Finds the window by its title, which is kParamsWindowTitle.
    const ToolWindow* open_window() { return windows().find_open(kParamsWindowTitle); }
    void make_current(const std::string& name) {
        std::vector<std::string> names = effect_names();
        auto at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end()) << name;
        fx_state()->current_index = static_cast<int32_t>(at - names.begin());
    }
    std::vector<const WindowItem*> sliders() {
        std::vector<const WindowItem*> out;
        if (const ToolWindow* w = open_window()) {
            for (const WindowItem& item : w->items) {
                // Only slider items are kept, in window order; the label and separator are
                // skipped.
                if (item.kind == WindowItemKind::slider) out.push_back(&item);
            }
        }
        return out;
    }
    int32_t grey_pane() {
        // Red is 0, so the summed uniforms show directly in red.
        return pane_with(8, 8, kLayerContent, [](int, int) { return std::array<uint8_t, 4>{0, 64, 64, 255}; });
    }
};

TEST_F(ParamsWindowTest, ItsHeightFollowsTheNumberOfUniforms) {
    const struct {
        int uniforms;
        int32_t height;
    } cases[] = {{1, 120}, {4, 170}, {30, 500}};
    for (const auto& c : cases)
        dir.write("n" + std::to_string(c.uniforms) + ".glsl", floats_source(numbered(c.uniforms)));
    start_with_folder(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uniforms);
        std::string name = "n" + std::to_string(c.uniforms);
        make_current(name);
        ASSERT_TRUE(host().calls().run_command("lumetta.params"));
        const ToolWindow* w = open_window();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->width, 300);
        EXPECT_EQ(w->height, c.height);
        EXPECT_EQ(w->flags, 1);
        EXPECT_TRUE(w->shown);
        ASSERT_GE(w->items.size(), 2u);
        EXPECT_EQ(w->items[0].kind, WindowItemKind::label);
        EXPECT_EQ(w->items[0].text, name);
        EXPECT_EQ(w->items[1].kind, WindowItemKind::separator);
        EXPECT_EQ(sliders().size(), static_cast<size_t>(c.uniforms));
        EXPECT_EQ(fx_state()->params_effect, entry(name).id);
    }
    EXPECT_EQ(windows().windows().size(), 1u);  // each opening replaced the last window
}

// For every listed effect, the wanted range of each uniform comes from parse_param_annotations
// over all of the effect's sources. For a multi-pass effect that is each pass, and a later pass's
// annotation replaces an earlier one of the same name.
TEST_F(ParamsWindowTest, BuiltinSlidersTakeTheRangesOfTheirOwnSources) {
    start();
    for (const std::string& name : effect_names()) {
        SCOPED_TRACE(name);
        make_current(name);
        ASSERT_TRUE(host().calls().run_command("lumetta.params"));
        std::map<std::string, ParamRange> want;
        for (const char* source : [&] {
                 std::vector<const char*> all;
                 for (size_t i = 0; i < builtin_effect_count; ++i)
                     if (name == builtin_effects[i].name) all.push_back(builtin_effects[i].source);
                 for (size_t i = 0; i < multi_pass_effect_count; ++i)
                     if (name == multi_pass_effects[i].name)
                         for (int32_t p = 0; p < multi_pass_effects[i].pass_count; ++p)
                             all.push_back(multi_pass_effects[i].sources[p]);
                 return all;
             }()) {
            for (const ParamAnnotation& a : parse_param_annotations(source)) want[a.name] = a.range;
        }
        std::vector<const WindowItem*> shown = sliders();
        ASSERT_FALSE(shown.empty());
        for (const WindowItem* s : shown) {
            SCOPED_TRACE(s->key);
            ASSERT_EQ(want.count(s->key), 1u);
            // The label is the key without its first two characters, so "u_brightness" becomes
            // "brightness".
            EXPECT_EQ(s->label, s->key.substr(2));
            EXPECT_EQ(s->min, want[s->key].min);
            EXPECT_EQ(s->max, want[s->key].max);
            EXPECT_EQ(s->step, want[s->key].step);
            EXPECT_LT(s->min, s->max);
            EXPECT_GT(s->step, 0.0f);
            // The default, as the host lists it, fits the range without being clamped.
            const devhost::EffectTunable* t = host_effect(name).tunable(s->key);
            ASSERT_NE(t, nullptr);
            // The slider starts at the value the host already holds.
            EXPECT_EQ(s->value, t->value);
        }
    }
    // Two that reached a zero divisor or could not show their default under 0..1.
    make_current("Pixelate");
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    ASSERT_EQ(sliders().size(), 1u);
    EXPECT_EQ(sliders()[0]->min, 1.0f);
    EXPECT_EQ(sliders()[0]->value, 4.0f);
    make_current("CRT");
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    EXPECT_THAT(windows().describe(open_window()->id),
                Contains("slider u_brightness \"brightness\" 1.04999995 [0.800000012, 1.5] step 0.0500000007"));
}

// Expected rules: a range needs two finite numbers with min below max, and both must fit a float,
// or else the uniform gets [0, 1] step 0.01. A missing or non-positive step becomes the span over
// 20: 4/20 is 0.2, 2/20 is 0.1, 10/20 is 0.5. The later of two lines for u_h wins. "gain" gets no
// slider.
TEST_F(ParamsWindowTest, ExternalAnnotationsGiveCheckedRanges) {
    const std::string annotations =
        "// @param u_a 0 4\n"
        "// @param u_b nan 1 0.1\n"
        "// @param u_c 2 1 0.1\n"
        "// @param u_d 3 3\n"
        "// @param u_e 5\n"
        "// @param\tu_f\t-1\t1\t0\n"
        "// @param u_g 0 10 -2\n"
        "// @param u_h 0 1 0.25\n"
        "// @param u_h 0 2 0.5\n"
        "// @param u_i 1e39 2e39 1\n";
    dir.write(
        "knobs.glsl",
        floats_source({"u_a", "u_b", "u_c", "u_d", "u_e", "u_f", "u_g", "u_h", "u_i", "u_z", "gain"}, annotations));
    start_with_folder(dir.path());
    make_current("knobs");
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    ASSERT_NE(open_window(), nullptr);
    // 11 uniforms times 20, plus 90, is 310. "gain" counts here without a slider.
    EXPECT_EQ(open_window()->height, 20 * 11 + 90);  // every listed uniform counts, with a slider or not
    EXPECT_THAT(
        windows().describe(open_window()->id),
        ElementsAre("label \"knobs\"", "separator", "slider u_a \"a\" 0 [0, 4] step 0.200000003",
                    "slider u_b \"b\" 0 [0, 1] step 0.00999999978", "slider u_c \"c\" 0 [0, 1] step 0.00999999978",
                    "slider u_d \"d\" 0 [0, 1] step 0.00999999978", "slider u_e \"e\" 0 [0, 1] step 0.00999999978",
                    "slider u_f \"f\" 0 [-1, 1] step 0.100000001", "slider u_g \"g\" 0 [0, 10] step 0.5",
                    "slider u_h \"h\" 0 [0, 2] step 0.5", "slider u_i \"i\" 0 [0, 1] step 0.00999999978",
                    "slider u_z \"z\" 0 [0, 1] step 0.00999999978"));
}

// The window keeps its own effect. After focus moves to pane b and CRT becomes current, moving the
// slider still tunes "mix" on pane a and leaves CRT's tunable alone.
TEST_F(ParamsWindowTest, AMovedSliderTunesTheWindowsEffectAfterTheFocusMoved) {
    dir.write("mix.glsl", floats_source({"u_mix"}, "// @layer content\n// @param u_mix 0 1 0.05\n"));
    start_with_folder(dir.path());
    make_current("mix");
    int32_t a = grey_pane();
    int32_t b = grey_pane();
    fx().focus_pane(a);
    ASSERT_TRUE(host().calls().run_command("lumetta.toggle"));
    ASSERT_TRUE(host().calls().press_chord("Ctrl+Shift+;"));
    ASSERT_NE(open_window(), nullptr);
    // The grey pane's red is 0, and u_mix starts at 0.
    EXPECT_NEAR(render(a, kLayerContent).pixel(2, 2)[0], 0.0f, 1e-6f);

    fx().focus_pane(b);
    make_current("CRT");
    ASSERT_TRUE(windows().move_slider(open_window()->id, "u_mix", 0.5f));
    EXPECT_EQ(host_effect("mix").tunable("u_mix")->value, 0.5f);
    KelvaneHost* h = plugin_host();
    EXPECT_EQ(std::string(h->table->get_effect_params(h, entry("mix").id)),
              R"([{"name":"u_mix","type":"float","value":0.5}])");
    // Red is 0 plus u_mix, so it follows the slider to 0.5.
    EXPECT_NEAR(render(a, kLayerContent).pixel(2, 2)[0], 0.5f, 0.01f);
    EXPECT_EQ(host_effect("CRT").tunable("u_curvature")->value, 0.03f);
}

// With no folder the list starts at CRT, so the first window is CRT's. lumetta.next replaces it
// with Scanlines' window, and a second lumetta.params closes it and clears params_effect and the
// window id.
TEST_F(ParamsWindowTest, TheWindowFollowsTheCurrentEffectAndTheSameCommandClosesIt) {
    start();
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    ASSERT_NE(open_window(), nullptr);
    int32_t first = open_window()->id;
    EXPECT_EQ(open_window()->items[0].text, "CRT");

    ASSERT_TRUE(host().calls().run_command("lumetta.next"));
    ASSERT_NE(open_window(), nullptr);
    EXPECT_EQ(open_window()->items[0].text, "Scanlines");
    EXPECT_EQ(windows().window(first), nullptr);
    EXPECT_EQ(fx_state()->params_effect, entry("Scanlines").id);

    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    EXPECT_EQ(open_window(), nullptr);
    EXPECT_THAT(windows().windows(), IsEmpty());
    EXPECT_EQ(fx_state()->params_window_id(), -1);
    EXPECT_EQ(fx_state()->params_effect, 0u);

    // A window the user closed: the next command on the same effect counts as closing it.
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    ASSERT_TRUE(windows().close_by_user(fx_state()->params_window_id()));
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    EXPECT_THAT(windows().windows(), IsEmpty());
    // After that closing call, the next command opens the window again.
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    EXPECT_NE(open_window(), nullptr);

    host().roster().shutdown(plugin());  // closes it
    EXPECT_THAT(windows().windows(), IsEmpty());
}

// The first command opens CRT's window. For an effect with no float uniforms the command shows a
// toast, and CRT's window is gone too.
TEST_F(ParamsWindowTest, AnEffectWithoutParametersOpensNoWindow) {
    dir.write("plain.glsl", floats_source({}));
    start_with_folder(dir.path());
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));  // CRT
    make_current("plain");
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    EXPECT_EQ(toasts().back(), "info 2 No parameters for this effect");
    EXPECT_THAT(windows().windows(), IsEmpty());
    EXPECT_EQ(fx_state()->params_window_id(), -1);
}

TEST_F(ParamsWindowTest, ARefusedWindowIsAnErrorLine) {
    PluginOptions o;
    // A create_window that always returns -1 makes every window request fail.
    o.adjust_table = [](KelvaneHostTable& t) {
        t.create_window = [](KelvaneHost*, const char*, int32_t, int32_t, int32_t) -> int32_t { return -1; };
    };
    start(o);
    ASSERT_TRUE(host().calls().run_command("lumetta.params"));
    EXPECT_THAT(log_lines(), Contains("ERROR Failed to create params window"));
    // No window id is kept after the failure.
    EXPECT_EQ(fx_state()->params_window_id(), -1);
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
