#include "zephalo/plugin/saved_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "plugin_support/state_json.h"

namespace kelvane::plugin::zephalo {
namespace {

// The blanks atoi and atof skip (the C locale's isspace), whatever the locale.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The key's rule in these texts: the quoted key directly followed by its colon.
constexpr JsonKeyMatch kKeyMatch = JsonKeyMatch::colon_adjacent;

// The text after the key's colon and any of `skipped`; nothing when the key is missing.
std::optional<std::string_view> value_of(std::string_view text, std::string_view key, std::string_view skipped = {}) {
    return json_find_value(text, key, JsonLookup{kKeyMatch, skipped});
}

std::string_view skip_c_space(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_c_space(s[i])) ++i;
    return s.substr(i);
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
    std::optional<std::string_view> v = value_of(text, key);
    if (!v) return std::nullopt;
    std::string_view s = skip_c_space(*v);
    bool negative = false;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Accumulated towards the sign's side and held at the int32 bound, so a long
    // digit run saturates instead of overflowing.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    int64_t value = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        const int64_t digit = s[i] - '0';
        value = negative ? std::max(kMin, value * 10 - digit) : std::min(kMax, value * 10 + digit);
    }
    return static_cast<int32_t>(value);
}

std::optional<float> read_json_float(std::string_view text, std::string_view key) {
    std::optional<std::string_view> v = value_of(text, key);
    if (!v) return std::nullopt;
    std::string_view s = skip_c_space(*v);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A second sign is not part of a number: nothing fits, which reads 0.
    if (s.empty() || s.front() == '+' || s.front() == '-') return 0.0f;
    double value = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return 0.0f;
    if (ec == std::errc::result_out_of_range) {
        // Too small reads 0 as atof has it; too large is not a number to keep.
        std::string_view digits(s.data(), static_cast<size_t>(end - s.data()));
        size_t e = digits.find_first_of("eE");
        if (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-') return 0.0f;
        return std::nullopt;
    }
    const auto f = static_cast<float>(negative ? -value : value);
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
