/*
 * Turns per-bar levels and peaks into triangle-list vertices for three draw modes. build_spectrum
 * limits the bar count to the shorter span, packs rectangle and look into a Frame, and dispatches:
 * bars mode emits rounded bars with peak caps, line mode thick segments through the bar centres,
 * and dotted mode square dots along the same polyline. Before drawing, dotted mode counts the dots
 * of all runs and widens every spacing by one shared factor, so a frame stays within
 * kMaxDotsPerFrame. Colours come from bar_color and peak_color, both scaled by bar_opacity.
 */
#include "zephalo/render/spectrum_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zephalo/render/geometry.h"

namespace kelvane::plugin::zephalo {
namespace {

// Peaks at or below this draw no cap in bars mode; a peak segment is hidden only when both its
// ends lie below it.
constexpr float kPeakFloor = 0.01f;

Rgba with_alpha_scaled(Rgba c, float factor) {
    c.a *= factor;
    return c;
}

// Holds references to the caller's levels and look, so it lives only within build_spectrum; rx to
// rh are the rectangle as floats.
struct Frame {
    const SpectrumLevels& levels;
    const SpectrumLook& look;
    const VisualizerStyle& style;
    size_t bars;
    float rx, ry, rw, rh;
};

void emit_bars(std::vector<ColorVertex>& out, const Frame& f) {
    const float n = static_cast<float>(f.bars);
    // Each bar gets an equal slot minus a gap of a tenth of it, never under one pixel: 32 bars
    // over 400 pixels give slot 12.5, gap 1.25, width 11.25.
    const float slot = f.rw / n;
    const float gap = std::max(slot * 0.1f, 1.0f);
    const float width = slot - gap;
    const float corner_limit = std::min(width * 0.5f, width * 0.35f);
    const float bottom = f.ry + f.rh;
    const Rgba peak = peak_color(f.style);
    const Rgba glow = with_alpha_scaled(peak, 0.3f);
    for (size_t i = 0; i < f.bars; ++i) {
        const float level = f.levels.smoothed[i];
        const float x = static_cast<float>(i) * slot + f.rx;
        // Levels are fractions of the height, measured up from the bottom edge: level 0.5 in a
        // 200-pixel rect at y 0 puts the top at 100.
        const float top = bottom - f.rh * level;
        const Rgba color = bar_color(f.style, i, f.bars, level);
        // The bar fades downward to its own colour at 30% alpha.
        emit_rounded_bar(out, x, top, width, bottom, corner_limit, color, with_alpha_scaled(color, 0.3f));
        if (f.look.show_peaks && f.levels.peaks[i] > kPeakFloor) {
            const float py = bottom - f.rh * f.levels.peaks[i];
            // The glow sticks out one pixel on each side and one above the solid cap, which is
            // emitted afterwards so it blends on top.
            emit_quad(out, x - 1.0f, py - 2.5f, x + width + 1.0f, py + 0.5f, glow);
            emit_quad(out, x, py - 1.5f, x + width, py + 0.5f, peak);
        }
    }
}

// The polyline through the bar centres, for the line and dotted modes.
struct Polyline {
    float slot, base, rx, rh;
    // x is the slot's centre: with slot 12.5, bar 0 sits at rx + 6.25.
    float x(size_t i) const { return (static_cast<float>(i) + 0.5f) * slot + rx; }
    float y(std::span<const float> values, size_t i) const { return base - values[i] * rh; }
};

Polyline polyline(const Frame& f) {
    return {f.rw / static_cast<float>(f.bars), f.ry + f.rh, f.rx, f.rh};
}

bool peak_segment_shown(const Frame& f, size_t i) {
    // Reads peaks[i + 1], so callers pass i only up to bars - 2.
    return f.look.show_peaks && !(f.levels.peaks[i] < kPeakFloor && f.levels.peaks[i + 1] < kPeakFloor);
}

void emit_line(std::vector<ColorVertex>& out, const Frame& f) {
    // A polyline needs two points, so a single bar draws nothing in line mode.
    if (f.bars < 2) return;
    const Polyline p = polyline(f);
    const auto& s = f.levels.smoothed;
    for (size_t i = 0; i + 1 < f.bars; ++i) {
        emit_segment(out, p.x(i), p.y(s, i), p.x(i + 1), p.y(s, i + 1), f.look.line_thickness,
                     bar_color(f.style, i, f.bars, s[i]));
    }
    const Rgba peak = peak_color(f.style);
    for (size_t i = 0; i + 1 < f.bars; ++i) {
        if (!peak_segment_shown(f, i)) continue;
        const auto& pk = f.levels.peaks;
        // Peak segments are half as thick as the level line.
        emit_segment(out, p.x(i), p.y(pk, i), p.x(i + 1), p.y(pk, i + 1), f.look.line_thickness * 0.5f, peak);
    }
}

// One dotted segment: dots at both ends and `intervals` - 1 between.
struct DotRun {
    float x0, y0, x1, y1;
    float length;
    float spacing;  // before the frame's common widening
    float half_size;
    Rgba color;
};

size_t intervals(const DotRun& run, double widen) {
    // q counts the spacings that fit on the run: length 30, spacing 6 and widen 1 give 5
    // intervals, so 6 dots. A run shorter than one spacing still gets one interval, a dot at each
    // end, and the 1e6 cap bounds the cast.
    const double q = static_cast<double>(run.length) / (static_cast<double>(run.spacing) * widen);
    if (!(q >= 1.0)) return 1;  // also catches NaN and an infinite widening
    return static_cast<size_t>(std::min(q, 1.0e6));
}

// Calls `fn` with every run of the frame, line runs first, then peak runs.
template <typename Fn>
void for_each_run(const Frame& f, Fn&& fn) {
    const Polyline p = polyline(f);
    const auto& s = f.levels.smoothed;
    const auto& pk = f.levels.peaks;
    const float thickness = f.look.line_thickness;
    // Spacing is at least a dot's size plus one pixel, so neighbouring dots stay apart: thickness
    // 2 makes line dots 2 wide, spaced at least 3.
    const float line_spacing = std::max(thickness + 1.0f, f.look.dot_spacing);
    const float peak_spacing = std::max(thickness * 0.5f + 1.0f, f.look.dot_spacing);
    const auto run = [&](float x0, float y0, float x1, float y1, float spacing, float half, const Rgba& color) {
        const float dx = x1 - x0;
        const float dy = y1 - y0;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Short runs are dropped here, so counting and drawing see the same runs.
        if (length >= 0.001f) fn(DotRun{x0, y0, x1, y1, length, spacing, half, color});
    };
    for (size_t i = 0; i + 1 < f.bars; ++i) {
        run(p.x(i), p.y(s, i), p.x(i + 1), p.y(s, i + 1), line_spacing, thickness * 0.5f,
            bar_color(f.style, i, f.bars, s[i]));
    }
    const Rgba peak = peak_color(f.style);
    for (size_t i = 0; i + 1 < f.bars; ++i) {
        if (!peak_segment_shown(f, i)) continue;
        run(p.x(i), p.y(pk, i), p.x(i + 1), p.y(pk, i + 1), peak_spacing, thickness * 0.25f, peak);
    }
}

size_t count_dots(const Frame& f, double widen) {
    size_t dots = 0;
    // Each run draws intervals + 1 dots, both ends included.
    for_each_run(f, [&](const DotRun& r) { dots += intervals(r, widen) + 1; });
    return dots;
}

// The common factor by which every run's spacing is widened so the frame stays
// within kMaxDotsPerFrame; 1 when it already does.
double dot_widening(const Frame& f) {
    if (count_dots(f, 1.0) <= kMaxDotsPerFrame) return 1.0;
    // Each run draws at most length / (spacing x widen) + 2 dots; choosing the
    // widening so those sums meet the limit keeps every frame within it.
    double spaced = 0.0;
    size_t runs = 0;
    for_each_run(f, [&](const DotRun& r) {
        spaced += static_cast<double>(r.length) / static_cast<double>(r.spacing);
        ++runs;
    });
    // With 100 runs the budget is 8192 - 200 = 7992; if length / spacing sums to 15984 over those
    // runs, the widening starts at 2.
    const double budget = static_cast<double>(kMaxDotsPerFrame) - 2.0 * static_cast<double>(runs);
    if (budget <= 0.0) return std::numeric_limits<double>::infinity();  // two dots a run is the least there is
    double widen = std::max(spaced / budget, 1.0);
    // Guards the rounding of the per-run quotients.
    for (int i = 0; i < 16 && count_dots(f, widen) > kMaxDotsPerFrame; ++i) widen *= 1.0625;
    // If 16 steps (about 2.6 times) still leave too many dots, the last widening is used as it is.
    return widen;
}

void emit_dotted(std::vector<ColorVertex>& out, const Frame& f) {
    if (f.bars < 2) return;
    // An infinite widening gives every run one interval: just its two end dots.
    const double widen = dot_widening(f);
    for_each_run(f, [&](const DotRun& r) {
        const size_t count = intervals(r, widen);
        const float s = r.half_size;
        for (size_t k = 0; k <= count; ++k) {
            // count is at least 1, so t runs from 0 to 1 and the first and last dots land on the
            // run's ends.
            const float t = static_cast<float>(k) / static_cast<float>(count);
            const float px = r.x0 + (r.x1 - r.x0) * t;
            const float py = r.y0 + (r.y1 - r.y0) * t;
            emit_quad(out, px - s, py - s, px + s, py + s, r.color);
        }
    });
}

}  // namespace

Rgba bar_color(const VisualizerStyle& style, size_t index, size_t count, float level) {
    // The bar's place across the spectrum: bar 0 of 8 gives 0, bar 7 gives 0.875.
    const float t = count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.0f;
    Rgba c;
    switch (style.color_mode) {
        case ColorMode::frequency:
        case ColorMode::mesh:
            c = sample_gradient(style.gradient, t);
            break;
        case ColorMode::amplitude:
            // Amplitude mode colours by the bar's level rather than its place.
            c = sample_gradient(style.gradient, level);
            break;
        case ColorMode::solid:
            c = style.solid_color;
            break;
        case ColorMode::theme:
            // Six bands across the bars: bar 5 of 8 has t 0.625 and takes band 3, wrapped by the
            // modulo to the palette's size.
            c = style.theme_colors[static_cast<size_t>(t * 6.0f) % style.theme_colors.size()];
            break;
        default:
            c = Rgba{};
            break;
    }
    return with_alpha_scaled(c, style.bar_opacity);
}

Rgba peak_color(const VisualizerStyle& style) {
    return with_alpha_scaled(style.peak_color, style.bar_opacity);
}

void build_spectrum(std::vector<ColorVertex>& out, const SpectrumLevels& levels, const CanvasRect& rect,
                    const SpectrumLook& look) {
    // The shorter span keeps each index valid in both levels and peaks.
    const size_t bars = std::min(levels.smoothed.size(), levels.peaks.size());
    // A null style, no bars or an empty rectangle appends nothing.
    if (!look.style || bars == 0 || rect.width <= 0 || rect.height <= 0) return;
    const Frame f{levels,
                  look,
                  *look.style,
                  bars,
                  static_cast<float>(rect.x),
                  static_cast<float>(rect.y),
                  static_cast<float>(rect.width),
                  static_cast<float>(rect.height)};
    switch (look.draw_mode) {
        case DrawMode::bars:
            emit_bars(out, f);
            break;
        case DrawMode::line:
            emit_line(out, f);
            break;
        case DrawMode::dotted:
            emit_dotted(out, f);
            break;
        default:
            break;
    }
}

}  // namespace kelvane::plugin::zephalo
