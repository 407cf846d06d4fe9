/*
 * Turns a VisualizerConfig into the plain views that the panel and the settings dialog render, and
 * maps the dropdown indices a user picks back to modes and bar counts. make_panel_view and
 * make_settings_view take snapshots of the config without changing it. The item functions work the
 * other way and reject any index outside their list, so a stray selection changes nothing.
 */
#include "zephalo/panel/panel_view.h"

#include <algorithm>

#include "plugin_support/format_text.h"
#include "zephalo/config/setting_ranges.h"

namespace kelvane::plugin::zephalo {
namespace {

constexpr int32_t kBarItemCount = 8;
// Index 4 is 4 << 4 = 64, the bar count a config off the list falls back to.
constexpr int32_t kDefaultBarItem = 4;  // "64"
constexpr int32_t kDrawModeCount = 3;
constexpr int32_t kColorModeCount = 5;

// The footer's count is formatted into 32 bytes, a slider's value into 16.
constexpr size_t kBarsTextBytes = 32;
constexpr size_t kValueTextBytes = 16;

// The configured size is at least 1; above 40 it would ask for more than the whole window.
constexpr float kSizeUnitsPerWindow = 40.0f;

// The value text comes from the same value the slider starts at, so the label and the slider agree
// when the dialog opens.
SliderRowView slider_row(SettingsSlider slider, const char* label, float min, float max, float step, float value) {
    return SliderRowView{slider, label, min, max, step, value, slider_value_text(value)};
}

}  // namespace

PanelView make_panel_view(const VisualizerConfig& config) {
    // A size of 8 gives 8 / 40 = 0.2 of the window; a size of 50 would give 1.25 and is held to
    // 1.0. The modes pass through as raw numbers, whatever value they hold.
    return PanelView{
        config.position,
        std::min(static_cast<float>(config.size) / kSizeUnitsPerWindow, 1.0f),
        static_cast<int32_t>(config.draw_mode),
        static_cast<int32_t>(config.style.color_mode),
        config.show_peaks,
        format_text(kBarsTextBytes, "%d bars", config.num_bars),
        config.show_peaks ? "peaks:on" : "peaks:off",
    };
}

SettingsView make_settings_view(const VisualizerConfig& config) {
    return SettingsView{
        {
            slider_row(SettingsSlider::smoothing, "Smoothing", kSmoothingRange.lo, kSmoothingRange.hi, 0.5f,
                       config.smoothing),
            slider_row(SettingsSlider::bar_opacity, "Bar Opacity", kBarOpacityRange.lo, kBarOpacityRange.hi, 0.05f,
                       config.style.bar_opacity),
            slider_row(SettingsSlider::peak_gravity, "Peak Gravity", kPeakGravityRange.lo, kPeakGravityRange.hi, 0.5f,
                       config.peak_gravity),
            slider_row(SettingsSlider::line_thickness, "Line Thickness", kLineThicknessRange.lo, kLineThicknessRange.hi,
                       0.5f, config.line_thickness),
        },
        bar_item_for(config.num_bars),
    };
}

std::string slider_value_text(float value) {
    return format_text(kValueTextBytes, "%.1f", static_cast<double>(value));
}

// Item i lists 4 << i, so i = 0..7 gives 4, 8, ... 512. A count such as 100 matches none and
// selects item 4.
int32_t bar_item_for(int32_t num_bars) {
    for (int32_t i = 0; i < kBarItemCount; ++i) {
        if ((4 << i) == num_bars) return i;
    }
    return kDefaultBarItem;
}

std::optional<int32_t> bars_of_item(int32_t item) {
    if (item < 0 || item >= kBarItemCount) return std::nullopt;
    return 4 << item;
}

std::optional<DrawMode> draw_mode_of_item(int32_t item) {
    if (item < 0 || item >= kDrawModeCount) return std::nullopt;
    return static_cast<DrawMode>(item);
}

std::optional<ColorMode> color_mode_of_item(int32_t item) {
    if (item < 0 || item >= kColorModeCount) return std::nullopt;
    return static_cast<ColorMode>(item);
}

}  // namespace kelvane::plugin::zephalo
