#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin_support/config_reader.h"
#include "zephalo/config/colors.h"

namespace kelvane::plugin::zephalo {

// Stored and compared as plain numbers: commands step through them and saved
// states may carry any value, which the renderer then draws as nothing / white.
enum class DrawMode : int32_t { bars = 0, line = 1, dotted = 2 };
enum class ColorMode : int32_t { frequency = 0, amplitude = 1, solid = 2, theme = 3, mesh = 4 };

Gradient default_gradient();

struct VisualizerStyle {
    ColorMode color_mode = ColorMode::frequency;
    Rgba solid_color{0.478f, 0.635f, 0.969f, 1.0f};
    Rgba peak_color{0.753f, 0.792f, 0.961f, 1.0f};
    Gradient gradient = default_gradient();
    std::array<Rgba, 6> theme_colors{ANSI_PALETTE[1], ANSI_PALETTE[3], ANSI_PALETTE[2],
                                     ANSI_PALETTE[6], ANSI_PALETTE[4], ANSI_PALETTE[5]};
    Rgb mesh_color_a{0.102f, 0.11f, 0.149f};
    Rgb mesh_color_b{0.173f, 0.176f, 0.227f};
    Rgb mesh_color_c{0.102f, 0.11f, 0.149f};
    float bar_opacity = 0.9f;
    // Read, bounded, saved and restored, but nothing is drawn with it (yet).
    float background_opacity = 0.0f;
};

struct VisualizerConfig {
    bool enabled = true;
    int32_t fft_size = 2048;    // a power of two, 256..8192
    int32_t num_bars = 64;      // 4..512
    float smoothing = 12.0f;    // per second
    float peak_gravity = 2.0f;  // per second squared
    bool show_peaks = true;
    DrawMode draw_mode = DrawMode::bars;
    float line_thickness = 2.0f;      // pixels
    float dot_spacing = 6.0f;         // pixels
    std::string position = "bottom";  // panel placement: "bottom", "top", "left", "right" or "tab"
    int32_t size = 8;                 // the panel takes size / 40 of the window (fortieths)
    VisualizerStyle style;
};

// The configuration section as JSON text. Starts from the defaults and applies
// every key of the right type, held to its bounds; never fails. A value of
// another type, beyond its bounds or unknown is told to `report` once, with
// what is used instead.
VisualizerConfig read_config(std::string_view json_text, const ConfigReport& report = nullptr);

// "frequency", "amplitude", "solid", "theme", "mesh"; "frequency" for any other value.
const char* color_mode_name(ColorMode mode);
// "bars", "line", "dotted"; "bars" for any other value.
const char* draw_mode_name(DrawMode mode);

}  // namespace kelvane::plugin::zephalo
