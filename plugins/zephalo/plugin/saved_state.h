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

// Reads a state text back with plain text searches (no JSON parser): every
// key that is missing keeps its field, a number that holds no digits reads 0,
// and every number is held to what a state may hold (the configuration's
// bounds, and peak gravity at most the slider's 10). Texts that are not JSON
// are not rejected. Gives one line for each value not taken as written
// ("Saved state key "peak_gravity": 1e30 is above 10; using 10"), for the
// caller to tell.
[[nodiscard]] std::vector<std::string> read_saved_state(std::string_view text, bool& visible, VisualizerConfig& config);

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
