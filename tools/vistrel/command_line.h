#pragma once
#include <cstdint>
#include <string>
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

// The leading decimal integer of `text` as the C library reads one (blanks and
// a sign allowed, anything after the digits ignored), 0 when there is none,
// held to the 32-bit range.
int32_t leading_integer(const std::string& text);

}  // namespace kelvane::vistrel
