#include "zephalo/config/visualizer_config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "plugin_support/json_members.h"

namespace kelvane::plugin::zephalo {
namespace {

using json_members::bool_member;
using json_members::Json;
using json_members::number_member;
using json_members::string_member;

// Integers are compared with their bounds at full width before they are
// narrowed, so 4294967300 is "too many bars", not 4; one beyond the signed
// 64-bit range reads as its largest value.
std::optional<int64_t> integer_at(const Json& object, const char* key) {
    const Json* v = json_members::member(object, key);
    if (v == nullptr) return std::nullopt;
    if (const auto u = json_members::integer<uint64_t>(*v)) {
        return static_cast<int64_t>(std::min<uint64_t>(*u, std::numeric_limits<int64_t>::max()));
    }
    return json_members::integer<int64_t>(*v);
}

// The number has already been held to its bounds in double precision; one that
// still does not fit a float (an unbounded side) is ignored rather than stored
// as infinity.
void store_float(float& field, std::optional<double> bounded) {
    if (!bounded) return;
    const auto f = static_cast<float>(*bounded);
    if (std::isfinite(f)) field = f;
}

std::optional<double> clamped(std::optional<double> v, double lo, double hi) {
    if (!v) return v;
    return std::clamp(*v, lo, hi);
}

std::optional<double> at_least(std::optional<double> v, double floor_value) {
    if (!v) return v;
    return *v <= floor_value ? floor_value : *v;
}

bool is_fft_size(int64_t n) {
    return n >= 256 && n <= 8192 && (n & (n - 1)) == 0;
}

DrawMode draw_mode_from(const std::string& name) {
    if (name == "line" || name == "line_continuous") return DrawMode::line;
    if (name == "dotted" || name == "line_dotted") return DrawMode::dotted;
    return DrawMode::bars;
}

ColorMode color_mode_from(const std::string& name) {
    if (name == "amplitude") return ColorMode::amplitude;
    if (name == "solid") return ColorMode::solid;
    if (name == "theme") return ColorMode::theme;
    if (name == "mesh") return ColorMode::mesh;
    return ColorMode::frequency;
}

Rgb without_alpha(const Rgba& c) {
    return {c.r, c.g, c.b};
}
Rgba opaque(const Rgb& c) {
    return {c.r, c.g, c.b, 1.0f};
}

void read_gradient(const Json& array, Gradient& gradient) {
    Gradient stops;
    for (const Json& element : array) {
        if (!element.is_object()) continue;
        const std::optional<double> position = number_member(element, "position");
        if (!position) continue;
        GradientStop stop;
        stop.position = static_cast<float>(std::clamp(*position, 0.0, 1.0));
        if (const std::string* color = string_member(element, "color")) stop.color = parse_color(*color);
        stops.push_back(stop);
    }
    if (stops.empty()) return;
    // Equal positions keep the order they were written in: a hard colour edge is
    // written as two stops at one position.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    gradient = std::move(stops);
}

void read_theme_indices(const Json& array, std::array<Rgba, 6>& theme) {
    for (size_t i = 0; i < theme.size() && i < array.size(); ++i) {
        const Json& element = array[i];
        if (!element.is_number_integer()) continue;
        const std::optional<size_t> index = json_members::integer<size_t>(element);
        theme[i] = ANSI_PALETTE[index && *index < ANSI_PALETTE.size() ? *index : 7];
    }
}

}  // namespace

Gradient default_gradient() {
    return {
        {0.0f, {0.969f, 0.467f, 0.557f, 1.0f}}, {0.25f, {1.0f, 0.62f, 0.392f, 1.0f}},
        {0.5f, {0.878f, 0.686f, 0.408f, 1.0f}}, {0.75f, {0.62f, 0.808f, 0.416f, 1.0f}},
        {1.0f, {0.478f, 0.635f, 0.969f, 1.0f}},
    };
}

VisualizerConfig read_config(std::string_view json_text) {
    VisualizerConfig c;
    if (json_text.empty()) return c;
    const Json root = json_members::parse_text(json_text);
    if (root.is_discarded() || !root.is_object()) return c;
    VisualizerStyle& s = c.style;

    if (auto v = bool_member(root, "enabled")) c.enabled = *v;
    if (auto v = integer_at(root, "num_bars")) c.num_bars = static_cast<int32_t>(std::clamp<int64_t>(*v, 4, 512));
    if (auto v = bool_member(root, "show_peaks")) c.show_peaks = *v;
    store_float(c.peak_gravity, at_least(number_member(root, "peak_gravity"), 0.0));
    store_float(c.smoothing, at_least(number_member(root, "smoothing"), 0.1));
    if (auto v = integer_at(root, "fft_size"); v && is_fft_size(*v)) c.fft_size = static_cast<int32_t>(*v);
    if (const std::string* v = string_member(root, "draw_mode")) c.draw_mode = draw_mode_from(*v);
    store_float(c.line_thickness, clamped(number_member(root, "line_thickness"), 0.5, 20.0));
    store_float(c.dot_spacing, at_least(number_member(root, "dot_spacing"), 1.0));
    if (const std::string* v = string_member(root, "position")) c.position = *v;
    if (auto v = integer_at(root, "size")) {
        c.size = static_cast<int32_t>(std::clamp<int64_t>(*v, 1, std::numeric_limits<int32_t>::max()));
    }
    if (const std::string* v = string_member(root, "color_mode")) s.color_mode = color_mode_from(*v);
    if (const std::string* v = string_member(root, "solid_color")) s.solid_color = parse_color(*v);
    if (const std::string* v = string_member(root, "peak_color")) s.peak_color = parse_color(*v);
    store_float(s.bar_opacity, clamped(number_member(root, "bar_opacity"), 0.0, 1.0));
    store_float(s.background_opacity, clamped(number_member(root, "background_opacity"), 0.0, 1.0));
    if (const std::string* v = string_member(root, "mesh_color_a")) s.mesh_color_a = without_alpha(parse_color(*v));
    if (const std::string* v = string_member(root, "mesh_color_b")) s.mesh_color_b = without_alpha(parse_color(*v));
    if (const std::string* v = string_member(root, "mesh_color_c")) s.mesh_color_c = without_alpha(parse_color(*v));

    if (s.color_mode == ColorMode::mesh) {
        s.gradient = {{0.0f, opaque(s.mesh_color_a)}, {0.5f, opaque(s.mesh_color_b)}, {1.0f, opaque(s.mesh_color_c)}};
    }
    if (const Json* v = json_members::array_member(root, "gradient")) read_gradient(*v, s.gradient);
    if (const Json* v = json_members::array_member(root, "theme_color_indices")) read_theme_indices(*v, s.theme_colors);
    return c;
}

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
