#include "zephalo/plugin/saved_state.h"

#include <algorithm>
#include <cmath>

#include "plugin_support/number_text.h"
#include "plugin_support/state_json.h"

namespace kelvane::plugin::zephalo {
namespace {

// The key's rule in these texts: the quoted key directly followed by its colon.
constexpr JsonKeyMatch kKeyMatch = JsonKeyMatch::colon_adjacent;

// The text after the key's colon and any of `skipped`; nothing when the key is missing.
std::optional<std::string_view> value_of(std::string_view text, std::string_view key, std::string_view skipped = {}) {
    return json_find_value(text, key, JsonLookup{kKeyMatch, skipped});
}

// Every number as printf's "%.3f" prints it in the C locale.
constexpr int kDecimals = 3;

bool is_fft_size(int32_t n) {
    return n >= 256 && n <= 8192 && (n & (n - 1)) == 0;
}

DrawMode saved_draw_mode(const std::string& name) {
    if (name == "line") return DrawMode::line;
    if (name == "dotted") return DrawMode::dotted;
    return DrawMode::bars;
}

ColorMode saved_color_mode(const std::string& name) {
    if (name == "amplitude") return ColorMode::amplitude;
    if (name == "solid") return ColorMode::solid;
    if (name == "theme") return ColorMode::theme;
    if (name == "mesh") return ColorMode::mesh;
    return ColorMode::frequency;
}

}  // namespace

std::optional<size_t> find_json_key(std::string_view text, std::string_view key) {
    const std::optional<size_t> value = find_json_key_value(text, key, kKeyMatch);
    if (!value) return std::nullopt;
    return *value - key.size() - 3;  // back to the opening quote
}

bool read_json_bool(std::string_view text, std::string_view key, bool fallback) {
    std::optional<std::string_view> v = value_of(text, key, " \t");
    if (!v) return fallback;
    if (v->starts_with("true")) return true;
    if (v->starts_with("false")) return false;
    return fallback;
}

std::string read_json_string(std::string_view text, std::string_view key, std::string_view fallback) {
    std::optional<JsonStringValue> value = json_find_string_value(text, key, JsonLookup{kKeyMatch, kJsonSpace});
    if (!value || !value->closed) return std::string(fallback);
    return std::move(value->text);
}

std::optional<int32_t> read_json_int(std::string_view text, std::string_view key) {
    const std::optional<std::string_view> v = value_of(text, key);
    if (!v) return std::nullopt;
    // As atoi: a value that holds no number reads 0, which the bounds then move.
    return leading_int32(*v).value_or(0);
}

std::optional<float> read_json_float(std::string_view text, std::string_view key) {
    const std::optional<std::string_view> v = value_of(text, key);
    if (!v) return std::nullopt;
    // As atof: a value that holds no number reads 0, which the bounds then move.
    const float f = leading_float(*v).value_or(0.0f);
    // "nan", "inf" and 1e999 are no setting to keep.
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

std::string format_saved_state(bool visible, const VisualizerConfig& config) {
    return StateJsonWriter()
        .add_bool("visible", visible)
        .add_int("fft_size", config.fft_size)
        .add_int("num_bars", config.num_bars)
        .add_fixed("smoothing", config.smoothing, kDecimals)
        .add_fixed("peak_gravity", config.peak_gravity, kDecimals)
        .add_bool("show_peaks", config.show_peaks)
        .add_string("draw_mode", draw_mode_name(config.draw_mode))
        .add_string("color_mode", color_mode_name(config.style.color_mode))
        .add_fixed("bar_opacity", config.style.bar_opacity, kDecimals)
        .add_fixed("background_opacity", config.style.background_opacity, kDecimals)
        .finish();
}

void read_saved_state(std::string_view text, bool& visible, VisualizerConfig& c) {
    visible = read_json_bool(text, "visible", visible);
    if (std::optional<int32_t> n = read_json_int(text, "fft_size"); n && is_fft_size(*n)) c.fft_size = *n;
    if (std::optional<int32_t> n = read_json_int(text, "num_bars")) c.num_bars = std::clamp(*n, 4, 512);
    if (std::optional<float> f = read_json_float(text, "smoothing")) c.smoothing = std::max(*f, 0.1f);
    if (std::optional<float> f = read_json_float(text, "peak_gravity")) c.peak_gravity = std::max(*f, 0.0f);
    c.show_peaks = read_json_bool(text, "show_peaks", c.show_peaks);
    if (find_json_key(text, "draw_mode")) c.draw_mode = saved_draw_mode(read_json_string(text, "draw_mode", ""));
    if (find_json_key(text, "color_mode")) {
        c.style.color_mode = saved_color_mode(read_json_string(text, "color_mode", ""));
    }
    if (std::optional<float> f = read_json_float(text, "bar_opacity")) c.style.bar_opacity = std::clamp(*f, 0.0f, 1.0f);
    if (std::optional<float> f = read_json_float(text, "background_opacity")) {
        c.style.background_opacity = std::clamp(*f, 0.0f, 1.0f);
    }
}

}  // namespace kelvane::plugin::zephalo
