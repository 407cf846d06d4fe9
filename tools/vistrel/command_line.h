#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vistrel/display_options.h"

namespace kelvane::vistrel {

struct ShowArguments {
    DisplayOptions options;
    std::vector<std::string> paths;  // in command-line order
    // When parsing stopped at a bad argument: the line to print before the usage.
    std::string error;
};

// Reads the arguments that follow "show", left to right.
ShowArguments parse_show_arguments(const std::vector<std::string>& args);

// The line printed before the usage for a first argument that looks like an
// option but is no verb: one of show's options given before "show", or an
// unknown one.
std::string misplaced_option_error(const std::string& arg);

// `text` as a decimal integer in [min, max]: digits only, with a '-' in front
// when min is below 0. Nothing for any other text, also one whose digits are
// followed by more ("12px") or whose value lies outside the range.
std::optional<int32_t> whole_number(std::string_view text, int32_t min, int32_t max);

}  // namespace kelvane::vistrel
