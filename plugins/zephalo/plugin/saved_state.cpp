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

// The names a state gives each mode, in the order a person reads them.
template <typename Mode>
struct ModeName {
    std::string_view name;
    Mode mode;
};
constexpr ModeName<DrawMode> kDrawModeNames[] = {
    {"bars", DrawMode::bars}, {"line", DrawMode::line}, {"dotted", DrawMode::dotted}};
constexpr ModeName<ColorMode> kColorModeNames[] = {{"frequency", ColorMode::frequency},
                                                   {"amplitude", ColorMode::amplitude},
                                                   {"solid", ColorMode::solid},
                                                   {"theme", ColorMode::theme},
                                                   {"mesh", ColorMode::mesh}};

// What a state may hold: what the Settings sliders can show, so that a
// restored pane never holds a value its dialog cannot show (the
// configuration's bounds are wider); a value without a slider keeps the
// configuration's bounds, so that every text written before reads back as it
// was.
constexpr SettingRange kSavedSmoothing = kSmoothingRange;
constexpr SettingRange kSavedPeakGravity = kPeakGravityRange;
constexpr SettingRange kSavedBarOpacity = kBarOpacityRange;
constexpr SettingRange kSavedBackgroundOpacity{0.0f, 1.0f};
constexpr int32_t kSavedBarsLo = 4;
constexpr int32_t kSavedBarsHi = 512;

// Where the person changes each setting a state holds.
constexpr std::string_view kInSettings = "in Settings";
constexpr std::string_view kInHeader = "in the panel's header";
constexpr std::string_view kWithToggle = "with the command zephalo.toggle";
constexpr std::string_view kInConfiguration = "in the configuration section \"zephalo\"";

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
std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// What a state's reading says, value by value.
class Notes {
public:
    explicit Notes(std::string_view text) : text_(text) {}

    // Saved state key "KEY": WRITTEN PROBLEM; OUTCOME
    void add(std::string_view key, std::string_view problem, std::string_view outcome, std::string_view change_it) {
        std::string line = "Saved state key \"";
        line += key;
        line += "\": ";
        line += written_value(text_, key);
        line += ' ';
        line += problem;
        line += "; ";
        line += outcome;
        notes_.push_back(StateValueNote{std::move(line), change_it});
    }
    std::vector<StateValueNote> take() { return std::move(notes_); }

private:
    std::string_view text_;
    std::vector<StateValueNote> notes_;
};

// `value` held to lo..hi, said when it moved.
template <typename T>
T held(std::string_view key, T value, T lo, T hi, std::string_view change_it, Notes& notes) {
    if (value < lo) {
        notes.add(key, "is below " + number_text(lo), "using " + number_text(lo), change_it);
        return lo;
    }
    if (value > hi) {
        notes.add(key, "is above " + number_text(hi), "using " + number_text(hi), change_it);
        return hi;
    }
    return value;
}

// The whole number of `key`; nothing when the key is missing, and nothing
// (said, the field keeping `current`) when its value is no whole number. A
// digit run too long for any number is held at the int32 bound it passed.
std::optional<int32_t> read_whole_number(std::string_view text, std::string_view key, int32_t current,
                                         std::string_view change_it, Notes& notes) {
    const std::optional<std::string_view> v = value_of(text, key);
    if (!v) return std::nullopt;
    const std::string_view at = skip_c_space(*v);
    size_t used = 0;
    const std::optional<float> f = read_float(at, &used);
    const std::string keeping = "keeping " + number_text(current);
    if (!f) {
        notes.add(key, "is not a number", keeping, change_it);
        return std::nullopt;
    }
    if (std::isfinite(*f)) {
        if (std::trunc(*f) != *f) {
            notes.add(key, "is not a whole number", keeping, change_it);
            return std::nullopt;
        }
        return static_cast<int32_t>(std::clamp(static_cast<double>(*f), double{INT32_MIN}, double{INT32_MAX}));
    }
    const std::string_view written = at.substr(0, used);
    if (written.find_first_not_of("+-0123456789") == std::string_view::npos) return leading_int32(at);
    notes.add(key, "is not a finite number", keeping, change_it);
    return std::nullopt;
}

// Reads the float `key` into `field`, held to `range`. A value that is no
// finite number keeps the field, and is said.
void read_ranged_float(std::string_view text, std::string_view key, float& field, SettingRange range,
                       std::string_view change_it, Notes& notes) {
    const std::optional<std::string_view> v = value_of(text, key);
    if (!v) return;
    const std::optional<float> f = leading_float(*v);
    if (!f || !std::isfinite(*f)) {
        notes.add(key, f ? "is not a finite number" : "is not a number", "keeping " + number_text(field), change_it);
        return;
    }
    field = held(key, *f, range.lo, range.hi, change_it, notes);
}

// Reads true or false (as the start of the value) into `field`; any other
// value keeps it, and is said.
void read_state_bool(std::string_view text, std::string_view key, bool& field, std::string_view change_it,
                     Notes& notes) {
    const std::optional<std::string_view> v = value_of(text, key, " \t");
    if (!v) return;
    if (v->starts_with("true")) {
        field = true;
    } else if (v->starts_with("false")) {
        field = false;
    } else {
        notes.add(key, "is not true or false", field ? "keeping true" : "keeping false", change_it);
    }
}

// Reads a mode's name into `field`: a value that is no text, or a name not
// among `names`, gives the first of them, and is said.
template <typename Mode, size_t N>
void read_mode(std::string_view text, std::string_view key, Mode& field, const ModeName<Mode> (&names)[N],
               std::string_view change_it, Notes& notes) {
    if (!find_json_key(text, key)) return;
    const std::string using_first = "using " + quoted(names[0].name);
    std::optional<JsonStringValue> value = json_find_string_value(text, key, JsonLookup{kKeyMatch, kJsonSpace});
    if (!value || !value->closed) {
        field = names[0].mode;
        notes.add(key, "is not a text in double quotes", using_first, change_it);
        return;
    }
    for (const ModeName<Mode>& name : names) {
        if (value->text == name.name) {
            field = name.mode;
            return;
        }
    }
    field = names[0].mode;
    std::string problem = "is not one of ";
    for (size_t i = 0; i < N; ++i) problem += (i == 0 ? "" : ", ") + quoted(names[i].name);
    notes.add(key, problem, using_first, change_it);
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
        // Each value held to what a state may hold, so that a pane restored
        // from it reads back what is written without a word (a configuration
        // may go beyond a slider).
        .add_fixed("smoothing", std::clamp(config.smoothing, kSavedSmoothing.lo, kSavedSmoothing.hi), kDecimals)
        .add_fixed("peak_gravity", std::clamp(config.peak_gravity, kSavedPeakGravity.lo, kSavedPeakGravity.hi),
                   kDecimals)
        .add_bool("show_peaks", config.show_peaks)
        .add_string("draw_mode", draw_mode_name(config.draw_mode))
        .add_string("color_mode", color_mode_name(config.style.color_mode))
        .add_fixed("bar_opacity", std::clamp(config.style.bar_opacity, kSavedBarOpacity.lo, kSavedBarOpacity.hi),
                   kDecimals)
        .add_fixed("background_opacity", config.style.background_opacity, kDecimals)
        .finish();
}

std::vector<StateValueNote> read_saved_state(std::string_view text, bool& visible, VisualizerConfig& c) {
    Notes notes(text);
    read_state_bool(text, "visible", visible, kWithToggle, notes);
    if (std::optional<int32_t> n = read_whole_number(text, "fft_size", c.fft_size, kInConfiguration, notes)) {
        if (is_fft_size(*n)) {
            c.fft_size = *n;
        } else {
            notes.add("fft_size", "is not a power of two from 256 to 8192", "keeping " + number_text(c.fft_size),
                      kInConfiguration);
        }
    }
    if (std::optional<int32_t> n = read_whole_number(text, "num_bars", c.num_bars, kInSettings, notes)) {
        c.num_bars = held("num_bars", *n, kSavedBarsLo, kSavedBarsHi, kInSettings, notes);
    }
    read_ranged_float(text, "smoothing", c.smoothing, kSavedSmoothing, kInSettings, notes);
    read_ranged_float(text, "peak_gravity", c.peak_gravity, kSavedPeakGravity, kInSettings, notes);
    read_state_bool(text, "show_peaks", c.show_peaks, kInHeader, notes);
    read_mode(text, "draw_mode", c.draw_mode, kDrawModeNames, kInHeader, notes);
    read_mode(text, "color_mode", c.style.color_mode, kColorModeNames, kInHeader, notes);
    read_ranged_float(text, "bar_opacity", c.style.bar_opacity, kSavedBarOpacity, kInSettings, notes);
    read_ranged_float(text, "background_opacity", c.style.background_opacity, kSavedBackgroundOpacity, kInConfiguration,
                      notes);
    return notes.take();
}

}  // namespace kelvane::plugin::zephalo
