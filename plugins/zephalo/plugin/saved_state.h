#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zephalo/config/visualizer_config.h"

namespace kelvane::plugin::zephalo {

// The state text, keys in a fixed order and no blanks. Numbers are written the
// same in every locale, so a host that switched to a decimal comma still gets JSON.
std::string format_saved_state(bool visible, const VisualizerConfig& config);

// One value of a state text not taken as written: the line that says so
// ("Saved state key "peak_gravity": 1e30 is above 10; using 10") and where
// the person changes that setting ("in Settings").
struct StateValueNote {
    std::string line;
    std::string_view change_it;
};

// Reads a state text back with plain text searches (no JSON parser): every
// key that is missing keeps its field, and so does a value that is no number
// (or no whole number where one is asked), no finite number, or neither true
// nor false; a mode that is no name the state writes gives the first mode;
// every number is held to what a state may hold (what the Settings sliders
// can show, and the configuration's bounds for the values no slider shows).
// Texts that are not JSON are not rejected. Gives one note for each value not
// taken as written, for the caller to tell.
[[nodiscard]] std::vector<StateValueNote> read_saved_state(std::string_view text, bool& visible,
                                                           VisualizerConfig& config);

// The text readers, exposed for their own tests. A key is found only as
// "key": with nothing between the closing quote and the colon; each reader
// starts just after that colon. A string is read from its opening quote after
// JSON white space, with its escapes decoded (decode_json_string); one that is
// not closed gives the fallback.
[[nodiscard]] std::optional<size_t> find_json_key(std::string_view text, std::string_view key);
bool read_json_bool(std::string_view text, std::string_view key, bool fallback);
std::string read_json_string(std::string_view text, std::string_view key, std::string_view fallback);
// Numbers as atoi and atof read them, through the shared reader
// (number_text.h): an integer held at the int32 bounds, 0 for a value that
// holds no number ("many"); nothing for a missing key and for a number that
// is not finite ("nan", "inf", 1e999), so such a field keeps its value.
[[nodiscard]] std::optional<int32_t> read_json_int(std::string_view text, std::string_view key);
[[nodiscard]] std::optional<float> read_json_float(std::string_view text, std::string_view key);

}  // namespace kelvane::plugin::zephalo
