/*
 * Turns the plug-in's JSON configuration section into a VisualizerConfig. Every setting starts at
 * its default and is replaced only by a value that reads cleanly; rejections and unknown keys are
 * reported through a ConfigReader, together with what is used instead. read_config reads the keys
 * in a fixed order. The mesh colours come before the gradient, so mesh mode can build its gradient
 * from them, while an explicit "gradient" still overrides it. Small helpers bound floats, map mode
 * names to enums, and turn palette indices into theme colours.
 */
#include "zephalo/config/visualizer_config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "plugin_support/config_reader.h"
#include "plugin_support/json_members.h"

namespace kelvane::plugin::zephalo {
namespace {

using json_members::Json;
using json_members::number_member;
using json_members::string_member;

// The number has already been held to its bounds in double precision; one that
// still does not fit a float (an unbounded side) is not stored as infinity but
// left at the field's value.
void store_float(const ConfigReader& reader, const char* key, float& field, std::optional<double> bounded) {
    // With no number read, the field keeps its value.
    if (!bounded) return;
    // For example, a smoothing of 1e300 passes its open upper bound but fails the finite test
    // below, so it is refused.
    const auto f = static_cast<float>(*bounded);
    if (std::isfinite(f)) {
        field = f;
    } else {
        reader.reject(key, "is too large", using_value(field));
    }
}

// Reads the float `key` held to lo..hi into `field`.
void read_float(const ConfigReader& reader, const char* key, float& field, double lo, double hi) {
    // The field's current value is passed as the value to fall back on.
    store_float(reader, key, field, reader.number_within(key, lo, hi, field));
}

// This is an unbounded upper side: store_float's float-range test alone limits such a value.
constexpr double kOpen = std::numeric_limits<double>::infinity();

// The colour to store for `key`: white for a text that is no colour (as
// parse_color gives), nothing when the key is absent or not a text.
std::optional<Rgba> color_setting(const ConfigReader& reader, const char* key) {
    const std::optional<std::string> text = reader.string(key, "#ffffff");
    if (!text) return std::nullopt;
    const std::optional<Rgba> color = read_color(*text);
    if (!color) reader.reject(key, "is not a colour (#RGB or #RRGGBB)", "using \"#ffffff\" (white)");
    // A text that is no colour still yields white, so the field is overwritten rather than kept.
    return color.value_or(Rgba{});
}

void read_color_setting(const ConfigReader& reader, const char* key, Rgba& field) {
    if (const auto color = color_setting(reader, key)) field = *color;
}

// The mesh colours are opaque: the alpha is dropped.
void read_color_setting(const ConfigReader& reader, const char* key, Rgb& field) {
    if (const auto color = color_setting(reader, key)) field = {color->r, color->g, color->b};
}

// The panel placements a host knows; another text would reach the host as a
// placement it cannot dock.
bool is_placement(const std::string& name) {
    return name == "bottom" || name == "top" || name == "left" || name == "right" || name == "tab";
}

bool is_fft_size(int64_t n) {
    // (n & (n - 1)) == 0 holds only for powers of two: 1024 & 1023 is 0, but 1000 & 999 is 992.
    return n >= 256 && n <= 8192 && (n & (n - 1)) == 0;
}

DrawMode draw_mode_from(const std::string& name) {
    // The longer names map to the same modes. Any other text falls to bars, though read_config
    // offers one_of only the five listed names.
    if (name == "line" || name == "line_continuous") return DrawMode::line;
    if (name == "dotted" || name == "line_dotted") return DrawMode::dotted;
    return DrawMode::bars;
}

ColorMode color_mode_from(const std::string& name) {
    if (name == "amplitude") return ColorMode::amplitude;
    if (name == "solid") return ColorMode::solid;
    if (name == "theme") return ColorMode::theme;
    if (name == "mesh") return ColorMode::mesh;
    // Any other text maps to frequency, the default.
    return ColorMode::frequency;
}

// Gradient stops hold Rgba, so a mesh colour gains alpha 1.
Rgba opaque(const Rgb& c) {
    return {c.r, c.g, c.b, 1.0f};
}

void read_gradient(const ConfigReader& reader, Gradient& gradient) {
    const Json* array = reader.value("gradient");
    if (array == nullptr) return;
    if (!array->is_array()) {
        reader.reject("gradient", "is not a list of stops", "keeping the gradient of the colour mode");
        return;
    }
    Gradient stops;
    for (const Json& element : *array) {
        // Elements that are not objects, or that have no numeric position, are dropped; the size
        // check below reports them.
        if (!element.is_object()) continue;
        const std::optional<double> position = number_member(element, "position");
        if (!position) continue;
        GradientStop stop;
        // Positions are clamped before the cast: 1.5 becomes 1.0 and -2 becomes 0.
        stop.position = static_cast<float>(std::clamp(*position, 0.0, 1.0));
        // A stop with no colour text keeps GradientStop's default, opaque white, as does a text
        // that is no colour.
        if (const std::string* color = string_member(element, "color")) stop.color = parse_color(*color);
        stops.push_back(stop);
    }
    if (stops.size() < array->size()) {
        reader.reject("gradient", "holds stops without a \"position\" number",
                      stops.empty() ? "keeping the gradient of the colour mode" : "leaving those out");
    }
    // With nothing usable, the gradient set by the colour mode stays.
    if (stops.empty()) return;
    // Equal positions keep the order they were written in: a hard colour edge is
    // written as two stops at one position.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    gradient = std::move(stops);
}

void read_theme_indices(const ConfigReader& reader, std::array<Rgba, 6>& theme) {
    const Json* array = reader.value("theme_color_indices");
    if (array == nullptr) return;
    if (!array->is_array()) {
        reader.reject("theme_color_indices", "is not a list of palette indices", "keeping the theme colours");
        return;
    }
    bool outside = false;
    bool not_whole = false;
    // Only the first six entries are read; a shorter list leaves the remaining theme colours as
    // they were.
    for (size_t i = 0; i < theme.size() && i < array->size(); ++i) {
        const Json& element = (*array)[i];
        // An entry that is not an integer keeps its slot's colour.
        if (!element.is_number_integer()) {
            not_whole = true;
            continue;
        }
        const std::optional<size_t> index = json_members::integer<size_t>(element);
        // An index the size_t conversion refuses, or one of 16 or more such as 20, fails, and that
        // slot takes palette entry 7.
        const bool in_palette = index && *index < ANSI_PALETTE.size();
        outside = outside || !in_palette;
        theme[i] = ANSI_PALETTE[in_palette ? *index : 7];
    }
    // Each kind of fault is reported once for the whole list, not once per entry.
    if (outside)
        reader.reject("theme_color_indices", "holds indices outside 0 to 15", "using palette entry 7 for them");
    if (not_whole) {
        reader.reject("theme_color_indices", "holds entries that are not whole numbers", "keeping those theme colours");
    }
}

}  // namespace

Gradient default_gradient() {
    // Five stops spaced 0.25 apart, already in the ascending order a Gradient requires.
    return {
        {0.0f, {0.969f, 0.467f, 0.557f, 1.0f}}, {0.25f, {1.0f, 0.62f, 0.392f, 1.0f}},
        {0.5f, {0.878f, 0.686f, 0.408f, 1.0f}}, {0.75f, {0.62f, 0.808f, 0.416f, 1.0f}},
        {1.0f, {0.478f, 0.635f, 0.969f, 1.0f}},
    };
}

VisualizerConfig read_config(std::string_view json_text, const ConfigReport& report) {
    VisualizerConfig c;
    // An empty text is no section, and the defaults stand without a report.
    if (json_text.empty()) return c;
    const Json root = json_members::parse_text(json_text);
    // Text that does not parse also lands here.
    if (root.is_discarded() || !root.is_object()) {
        // The defaults stand, but whoever wrote the section must hear that none of it was read.
        if (report) report("The configuration section is not a JSON object; using the defaults for every setting");
        return c;
    }
    const ConfigReader reader(root, report);
    // Keys outside this list are reported as not a zephalo setting, so the list must grow with
    // each new key read below.
    reader.reject_unknown_keys(
        {"enabled",      "num_bars",       "show_peaks",         "peak_gravity",       "smoothing",    "fft_size",
         "draw_mode",    "line_thickness", "dot_spacing",        "position",           "size",         "color_mode",
         "solid_color",  "peak_color",     "bar_opacity",        "background_opacity", "mesh_color_a", "mesh_color_b",
         "mesh_color_c", "gradient",       "theme_color_indices"},
        "a zephalo setting");
    VisualizerStyle& s = c.style;

    if (auto v = reader.boolean("enabled", c.enabled)) c.enabled = *v;
    // num_bars must be a whole number from 4 to 512.
    if (auto v = reader.whole_number_within("num_bars", 4, 512, c.num_bars)) c.num_bars = static_cast<int32_t>(*v);
    if (auto v = reader.boolean("show_peaks", c.show_peaks)) c.show_peaks = *v;
    read_float(reader, "peak_gravity", c.peak_gravity, 0.0, kOpen);
    read_float(reader, "smoothing", c.smoothing, 0.1, kOpen);
    // Any whole number is accepted first, so that a value outside the allowed sizes gets its own
    // message; 3000, for example, is refused and the current size kept.
    if (auto v = reader.whole_number("fft_size", c.fft_size)) {
        if (is_fft_size(*v)) {
            c.fft_size = static_cast<int32_t>(*v);
        } else {
            reader.reject("fft_size", "is not a power of two from 256 to 8192", using_value(c.fft_size));
        }
    }
    if (auto v = reader.one_of("draw_mode", {"bars", "line", "dotted", "line_continuous", "line_dotted"}, "bars")) {
        c.draw_mode = draw_mode_from(*v);
    }
    // This is the same 0.5..20 as kLineThicknessRange.
    read_float(reader, "line_thickness", c.line_thickness, 0.5, 20.0);
    read_float(reader, "dot_spacing", c.dot_spacing, 1.0, kOpen);
    if (auto v = reader.string("position", c.position)) {
        if (is_placement(*v)) {
            c.position = *v;
        } else {
            reader.reject("position", "is not one of \"bottom\", \"top\", \"left\", \"right\", \"tab\"",
                          using_value(c.position));
        }
    }
    // size must be positive and fit an int32_t.
    if (auto v = reader.whole_number_within("size", 1, std::numeric_limits<int32_t>::max(), c.size)) {
        c.size = static_cast<int32_t>(*v);
    }
    if (auto v = reader.one_of("color_mode", {"frequency", "amplitude", "solid", "theme", "mesh"}, "frequency")) {
        s.color_mode = color_mode_from(*v);
    }
    read_color_setting(reader, "solid_color", s.solid_color);
    read_color_setting(reader, "peak_color", s.peak_color);
    read_float(reader, "bar_opacity", s.bar_opacity, 0.0, 1.0);
    read_float(reader, "background_opacity", s.background_opacity, 0.0, 1.0);
    read_color_setting(reader, "mesh_color_a", s.mesh_color_a);
    read_color_setting(reader, "mesh_color_b", s.mesh_color_b);
    read_color_setting(reader, "mesh_color_c", s.mesh_color_c);

    // This must follow the reads of the three mesh colours, which sit at 0, 0.5 and 1. The
    // "gradient" key read next still replaces the result.
    if (s.color_mode == ColorMode::mesh) {
        s.gradient = {{0.0f, opaque(s.mesh_color_a)}, {0.5f, opaque(s.mesh_color_b)}, {1.0f, opaque(s.mesh_color_c)}};
    }
    read_gradient(reader, s.gradient);
    read_theme_indices(reader, s.theme_colors);
    return c;
}

// Inverse of color_mode_from; the default branch covers frequency and any value outside the enum's
// named ones.
const char* color_mode_name(ColorMode mode) {
    switch (mode) {
        case ColorMode::amplitude:
            return "amplitude";
        case ColorMode::solid:
            return "solid";
        case ColorMode::theme:
            return "theme";
        case ColorMode::mesh:
            return "mesh";
        default:
            return "frequency";
    }
}

// line_continuous and line_dotted are never written back: they read as line and dotted.
const char* draw_mode_name(DrawMode mode) {
    switch (mode) {
        case DrawMode::line:
            return "line";
        case DrawMode::dotted:
            return "dotted";
        default:
            return "bars";
    }
}

}  // namespace kelvane::plugin::zephalo
