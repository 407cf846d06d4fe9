// The parameter window's view model without a host: which uniforms get a
// slider, with which key, label, value and range, and how high the window is.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lumetta/panel/params_window_view.h"

namespace kelvane::plugin::lumetta {
namespace {

TEST(ParamsWindowViewTest, ASliderPerTunableUniformWithItsAnnotatedRange) {
    const std::vector<UniformInfo> uniforms = {
        {"u_mix", "float", 0.25f}, {"u_input", "sampler2D", 0.0f}, {"gain", "float", 2.0f},
        {"u_size", "float", 9.0f}, {"u_", "float", 0.5f},
    };
    const std::map<std::string, ParamRange> ranges = {{"u_size", {1.0f, 16.0f, 0.5f}}, {"gain", {0.0f, 4.0f, 0.1f}}};
    const ParamsWindowView view = make_params_window_view("Bloom", uniforms, ranges);
    EXPECT_EQ(view.effect_name, "Bloom");
    EXPECT_EQ(view.height, 20 * 5 + 90);  // every listed uniform counts, with a slider or not
    struct Want {
        const char* key;
        const char* label;
        float value;
        ParamRange range;
    };
    const Want want[] = {
        {"u_mix", "mix", 0.25f, {}},
        {"u_input", "input", 0.0f, {}},  // every type: the host decides what it lists
        {"u_size", "size", 9.0f, {1.0f, 16.0f, 0.5f}},
        {"u_", "", 0.5f, {}},
    };
    ASSERT_EQ(view.sliders.size(), std::size(want));
    for (size_t i = 0; i < view.sliders.size(); ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(view.sliders[i].key, want[i].key);
        EXPECT_EQ(view.sliders[i].label, want[i].label);
        EXPECT_EQ(view.sliders[i].value, want[i].value);
        EXPECT_EQ(view.sliders[i].range, want[i].range);
    }
}

TEST(ParamsWindowViewTest, TheHeightFollowsTheListWithinItsBounds) {
    const struct {
        size_t uniforms;
        int32_t height;
    } cases[] = {{0, 120}, {1, 120}, {2, 130}, {4, 170}, {20, 490}, {21, 500}, {30, 500}, {1000000, 500}};
    for (const auto& c : cases) EXPECT_EQ(params_window_height(c.uniforms), c.height) << c.uniforms;
    const std::vector<UniformInfo> four(4, UniformInfo{"u_x", "float", 0.0f});
    EXPECT_EQ(make_params_window_view("", four, {}).height, 170);
    EXPECT_EQ(params_window_height(0), 120);
    EXPECT_EQ(params_window_height(1000000), 500);
}

}  // namespace
}  // namespace kelvane::plugin::lumetta
