// The panel's and the dialog's view models without a host: what the header,
// the footer and the dialog show for a configuration, and how the items the
// user picks read back.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "zephalo/panel/panel_view.h"

namespace kelvane::plugin::zephalo {
namespace {

// A default configuration: bottom placement, 0.2 of the window, first draw and colour modes, peaks
// on, 64 bars.
TEST(PanelViewTest, TheHeaderAndFooterOfAConfiguration) {
    VisualizerConfig config;
    PanelView view = make_panel_view(config);
    EXPECT_EQ(view.placement, "bottom");
    EXPECT_FLOAT_EQ(view.size_fraction, 0.2f);
    EXPECT_EQ(view.draw_mode, 0);
    EXPECT_EQ(view.color_mode, 0);
    EXPECT_TRUE(view.show_peaks);
    EXPECT_EQ(view.bars_text, "64 bars");
    EXPECT_EQ(view.peaks_text, "peaks:on");

    config.position = "top";
    // The size fraction is capped at 1.0 for a size that exceeds the window.
    config.size = 100;  // more than the whole window
    config.draw_mode = DrawMode::dotted;
    config.style.color_mode = ColorMode::mesh;
    config.show_peaks = false;
    // The footer text shows an unlisted count of 300 as it stands. Only the dialog's dropdown
    // falls back to 64.
    config.num_bars = 300;
    view = make_panel_view(config);
    EXPECT_EQ(view.placement, "top");
    EXPECT_EQ(view.size_fraction, 1.0f);
    EXPECT_EQ(view.draw_mode, 2);
    EXPECT_EQ(view.color_mode, 4);
    EXPECT_FALSE(view.show_peaks);
    EXPECT_EQ(view.bars_text, "300 bars");
    EXPECT_EQ(view.peaks_text, "peaks:off");
}

TEST(PanelViewTest, TheDialogShowsTheSettingsOfTheMoment) {
    VisualizerConfig config;
    config.smoothing = 30.0f;
    config.style.bar_opacity = 0.25f;
    config.peak_gravity = 0.0f;
    config.line_thickness = 20.0f;
    config.num_bars = 100;
    const SettingsView view = make_settings_view(config);
    struct Row {
        SettingsSlider slider;
        const char* label;
        float min, max, step, value;
        const char* text;
    };
    // Value texts keep one decimal, so a bar opacity of 0.25 reads "0.2".
    const Row want[] = {
        {SettingsSlider::smoothing, "Smoothing", 0.5f, 60.0f, 0.5f, 30.0f, "30.0"},
        {SettingsSlider::bar_opacity, "Bar Opacity", 0.1f, 1.0f, 0.05f, 0.25f, "0.2"},
        {SettingsSlider::peak_gravity, "Peak Gravity", 0.0f, 10.0f, 0.5f, 0.0f, "0.0"},
        {SettingsSlider::line_thickness, "Line Thickness", 0.5f, 20.0f, 0.5f, 20.0f, "20.0"},
    };
    for (size_t i = 0; i < view.sliders.size(); ++i) {
        SCOPED_TRACE(want[i].label);
        const SliderRowView& row = view.sliders[i];
        EXPECT_EQ(row.slider, want[i].slider);
        EXPECT_STREQ(row.label, want[i].label);
        EXPECT_EQ(row.min, want[i].min);
        EXPECT_EQ(row.max, want[i].max);
        EXPECT_EQ(row.step, want[i].step);
        EXPECT_EQ(row.value, want[i].value);
        EXPECT_EQ(row.value_text, want[i].text);
    }
    EXPECT_EQ(view.bar_item, 4);  // 100 is not listed: "64"
}

TEST(PanelViewTest, ItemsReadBackAsModesAndCounts) {
    struct Case {
        int32_t item;
        std::optional<int32_t> bars;
        std::optional<DrawMode> draw_mode;
        std::optional<ColorMode> color_mode;
    };
    // Bar items map to 4 << item, from 4 at item 0 to 512 at item 7. Draw modes cover items 0–2
    // and colour modes items 0–4. Any item outside a list gives nullopt, and so does a negative
    // item, including the smallest int32.
    const Case cases[] = {
        {0, 4, DrawMode::bars, ColorMode::frequency},
        {2, 16, DrawMode::dotted, ColorMode::solid},
        {3, 32, std::nullopt, ColorMode::theme},
        {4, 64, std::nullopt, ColorMode::mesh},
        {5, 128, std::nullopt, std::nullopt},
        {7, 512, std::nullopt, std::nullopt},
        {8, std::nullopt, std::nullopt, std::nullopt},
        {-1, std::nullopt, std::nullopt, std::nullopt},
        {std::numeric_limits<int32_t>::min(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(bars_of_item(c.item), c.bars);
        EXPECT_EQ(draw_mode_of_item(c.item), c.draw_mode);
        EXPECT_EQ(color_mode_of_item(c.item), c.color_mode);
    }
    // Checks the round trip: 4 << item maps back to its item, for example 32 gives 3.
    for (int32_t item = 0; item < 8; ++item) EXPECT_EQ(bar_item_for(4 << item), item);
    // Counts that are not listed, zero and negative counts all fall back to item 4.
    for (int32_t bars : {0, 5, 100, 1024, -64}) EXPECT_EQ(bar_item_for(bars), 4) << bars;
}

TEST(PanelViewTest, ASliderValueKeepsOneDecimalWithinItsLabel) {
    EXPECT_EQ(slider_value_text(12.0f), "12.0");
    // 0.05 rounds to one decimal and reads "0.1".
    EXPECT_EQ(slider_value_text(0.05f), "0.1");
    EXPECT_EQ(slider_value_text(-0.5f), "-0.5");
    // Formatted into 16 bytes: at most 15 characters.
    EXPECT_EQ(slider_value_text(std::numeric_limits<float>::max()), "340282346638528");
}

}  // namespace
}  // namespace kelvane::plugin::zephalo
