#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::plugin::lumetta {

// One uniform of the host's list for an effect.
struct UniformInfo {
    std::string name;
    std::string type;  // as the host reports it
    float value = 0.0f;
};

// The host's list, `[{"name":"u_x","type":"float","value":0.5},...]`, read
// by text search: flat objects, no escapes, names and types directly after
// `"key":` with no blank. Objects without a name are skipped; empty when the
// text is null or does not begin with "[".
std::vector<UniformInfo> parse_uniform_list(const char* text);

// The string after `"key":"` up to the next double quote; empty when missing.
std::string parse_uniform_string_field(std::string_view object, std::string_view key);
// The number after `"key":` (white space before it skipped), read the same
// way under every locale (leading_float, number_text.h); 0 when missing or
// when no number is there.
float parse_uniform_float_field(std::string_view object, std::string_view key);

}  // namespace kelvane::plugin::lumetta
