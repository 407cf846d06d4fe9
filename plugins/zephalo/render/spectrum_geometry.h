#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zephalo/config/visualizer_config.h"
#include "zephalo/render/color_vertex.h"

namespace kelvane::plugin::zephalo {

// What a frame draws: the analyser's smoothed levels and peaks, one per bar.
struct SpectrumLevels {
    std::span<const float> smoothed;
    std::span<const float> peaks;
};

// The area drawn into, in canvas pixels.
struct CanvasRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct SpectrumLook {
    const VisualizerStyle* style = nullptr;
    bool show_peaks = true;
    DrawMode draw_mode = DrawMode::bars;
    float line_thickness = 2.0f;
    float dot_spacing = 6.0f;
};

// Dotted mode draws at most this many dots per frame (line and peak dots
// together): a tall canvas with many bars would otherwise ask for millions.
inline constexpr size_t kMaxDotsPerFrame = 8192;

// Vertices bars mode emits at most per bar: a rounded bar and two peak quads.
inline constexpr size_t kMaxBarVertices = 48;

// The colour of bar `index` of `count` with its smoothed `level`, before and
// after opacity: the mode's colour with alpha times bar_opacity.
Rgba bar_color(const VisualizerStyle& style, size_t index, size_t count, float level);
Rgba peak_color(const VisualizerStyle& style);

// Appends the frame's triangles for the look's draw mode. An empty rectangle, or
// a draw mode of no known value, appends nothing.
void build_spectrum(std::vector<ColorVertex>& out, const SpectrumLevels& levels, const CanvasRect& rect,
                    const SpectrumLook& look);

}  // namespace kelvane::plugin::zephalo
