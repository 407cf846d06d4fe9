#pragma once
// What the docked panel and its settings dialog show, worked out from the
// configuration without a host: the panel renders these views, and what the
// user picks is read back through the item mappings below.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "zephalo/config/visualizer_config.h"

namespace kelvane::plugin::zephalo {

struct PanelView {
    std::string placement;  // the configured placement, as the host is given it
    float size_fraction;    // size / 40 of the window, at most all of it
    int32_t draw_mode;      // the selected item of each header dropdown
    int32_t color_mode;
    bool show_peaks;
    std::string bars_text;   // "64 bars"
    std::string peaks_text;  // "peaks:on" or "peaks:off"
};

PanelView make_panel_view(const VisualizerConfig& config);

// The dialog's four sliders, in row order.
enum class SettingsSlider : uint8_t { smoothing, bar_opacity, peak_gravity, line_thickness };

struct SliderRowView {
    SettingsSlider slider;
    const char* label;
    float min;
    float max;
    float step;
    float value;
    std::string value_text;  // the label beside the slider
};

// The settings as they are at the moment the dialog opens; the sliders do not
// follow later changes.
struct SettingsView {
    std::array<SliderRowView, 4> sliders;
    int32_t bar_item;  // the selected item of the Bars dropdown
};

SettingsView make_settings_view(const VisualizerConfig& config);

// A slider's value as its label shows it: one decimal, within 16 bytes.
std::string slider_value_text(float value);

// The Bars dropdown lists 4, 8, ... 512: the item of a count, "64" (4) for a
// count it does not list; and the count of an item, nothing past the list.
int32_t bar_item_for(int32_t num_bars);
[[nodiscard]] std::optional<int32_t> bars_of_item(int32_t item);

// The header dropdowns' items as modes; nothing for an index past the list
// (a negative index counts as past it).
[[nodiscard]] std::optional<DrawMode> draw_mode_of_item(int32_t item);
[[nodiscard]] std::optional<ColorMode> color_mode_of_item(int32_t item);

}  // namespace kelvane::plugin::zephalo
