#include "zephalo/plugin/saved_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "plugin_support/number_text.h"
#include "plugin_support/state_json.h"
#include "plugin_support/utf8_cut.h"
#include "zephalo/config/setting_ranges.h"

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

// What a state may hold: the configuration's bounds, so that every text
// written before reads back as it was, and for peak gravity the slider's
// upper one as well: a restored pane never falls its peaks faster than its
// Settings slider can show.
constexpr SettingRange kSavedSmoothing{0.1f, std::numeric_limits<float>::max()};
constexpr SettingRange kSavedPeakGravity{kPeakGravityRange.lo, kPeakGravityRange.hi};
constexpr SettingRange kSavedOpacity{0.0f, 1.0f};
constexpr int32_t kSavedBarsLo = 4;
constexpr int32_t kSavedBarsHi = 512;

// A pasted text after the colon would drown the line.
constexpr size_t kWrittenBytes = 40;

// The value of `key` as it stands in the text: a number's own characters, or
// up to the member's end for anything else.
std::string written_value(std::string_view text, std::string_view key) {
    const std::string_view v = skip_c_space(value_of(text, key).value_or(std::string_view()));
    size_t used = 0;
    if (read_float(v, &used) && used > 0) return std::string(v.substr(0, used));
    const std::string_view rest = v.substr(0, std::min(v.find_first_of(",}"), v.size()));
    if (rest.size() <= kWrittenBytes) return std::string(rest);
    return std::string(utf8_prefix(rest, kWrittenBytes)) + "...";
}

// A number as the state texts and the lines about them show it, the same in
// every locale: the shortest text that reads back to it.
std::string number_text(float value) {
    char buffer[32];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end.ptr);
}
std::string number_text(int32_t value) {
    return std::to_string(value);
}

// Saved state key "KEY": WRITTEN PROBLEM; OUTCOME
std::string state_line(std::string_view text, std::string_view key, std::string_view problem,
                       std::string_view outcome) {
    std::string line = "Saved state key \"";
    line += key;
    line += "\": ";
    line += written_value(text, key);
    line += ' ';
    line += problem;
    line += "; ";
    line += outcome;
    return line;
}

// `value` held to lo..hi, with the line that says so when it moved.
template <typename T>
T held(std::string_view text, std::string_view key, T value, T lo, T hi, std::vector<std::string>& said) {
    if (value < lo) {
        said.push_back(state_line(text, key, "is below " + number_text(lo), "using " + number_text(lo)));
        return lo;
    }
    if (value > hi) {
        said.push_back(state_line(text, key, "is above " + number_text(hi), "using " + number_text(hi)));
        return hi;
    }
    return value;
}

// Reads the float `key` into `field`, held to `range`. A value that is no
// number reads 0 (as atof does) and is said; one that is not finite keeps the
// field, and is said.
void read_ranged_float(std::string_view text, std::string_view key, float& field, SettingRange range,
                       std::vector<std::string>& said) {
    const std::optional<std::string_view> v = value_of(text, key);
    if (!v) return;
    const std::optional<float> f = leading_float(*v);
    if (f && !std::isfinite(*f)) {
        said.push_back(state_line(text, key, "is not a finite number", "keeping " + number_text(field)));
        return;
    }
    if (!f) {
        // As atof reads it: 0, then the range.
        field = std::clamp(0.0f, range.lo, range.hi);
        said.push_back(state_line(text, key, "is not a number", "using " + number_text(field)));
        return;
    }
    field = held(text, key, *f, range.lo, range.hi, said);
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
        // Held to what a state may hold, so that a pane restored from it reads
        // back what is written (a configuration may go beyond the slider).
        .add_fixed("peak_gravity", std::clamp(config.peak_gravity, kSavedPeakGravity.lo, kSavedPeakGravity.hi),
                   kDecimals)
        .add_bool("show_peaks", config.show_peaks)
        .add_string("draw_mode", draw_mode_name(config.draw_mode))
        .add_string("color_mode", color_mode_name(config.style.color_mode))
        .add_fixed("bar_opacity", config.style.bar_opacity, kDecimals)
        .add_fixed("background_opacity", config.style.background_opacity, kDecimals)
        .finish();
}

std::vector<std::string> read_saved_state(std::string_view text, bool& visible, VisualizerConfig& c) {
    std::vector<std::string> said;
    visible = read_json_bool(text, "visible", visible);
    if (std::optional<int32_t> n = read_json_int(text, "fft_size")) {
        if (is_fft_size(*n)) {
            c.fft_size = *n;
        } else {
            said.push_back(state_line(text, "fft_size", "is not a power of two from 256 to 8192",
                                      "keeping " + number_text(c.fft_size)));
        }
    }
    if (std::optional<int32_t> n = read_json_int(text, "num_bars")) {
        c.num_bars = held(text, "num_bars", *n, kSavedBarsLo, kSavedBarsHi, said);
    }
    read_ranged_float(text, "smoothing", c.smoothing, kSavedSmoothing, said);
    read_ranged_float(text, "peak_gravity", c.peak_gravity, kSavedPeakGravity, said);
    c.show_peaks = read_json_bool(text, "show_peaks", c.show_peaks);
    if (find_json_key(text, "draw_mode")) c.draw_mode = saved_draw_mode(read_json_string(text, "draw_mode", ""));
    if (find_json_key(text, "color_mode")) {
        c.style.color_mode = saved_color_mode(read_json_string(text, "color_mode", ""));
    }
    read_ranged_float(text, "bar_opacity", c.style.bar_opacity, kSavedOpacity, said);
    read_ranged_float(text, "background_opacity", c.style.background_opacity, kSavedOpacity, said);
    return said;
}

}  // namespace kelvane::plugin::zephalo
