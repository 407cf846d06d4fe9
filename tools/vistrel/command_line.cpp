#include "vistrel/command_line.h"

#include <charconv>
#include <limits>

#include "vistrel/frame_text.h"

namespace kelvane::vistrel {
namespace {

// An option that takes a number, and the numbers it takes: a size of 0 means
// "not given", a z-layer may be any 32-bit value.
struct NumberOption {
    std::string_view name;
    int32_t DisplayOptions::*field;
    int32_t min;
};

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr NumberOption kNumberOptions[] = {
    {"--cols", &DisplayOptions::cols, 0},
    {"--rows", &DisplayOptions::rows, 0},
    {"--z", &DisplayOptions::z, std::numeric_limits<int32_t>::min()},
};

const NumberOption* number_option(std::string_view arg) {
    for (const NumberOption& option : kNumberOptions)
        if (option.name == arg) return &option;
    return nullptr;
}

bool is_scale_mode(std::string_view value) {
    return value == "fit" || value == "fill" || value == "stretch" || value == "none";
}

bool is_show_option(std::string_view arg) {
    return number_option(arg) != nullptr || arg == "--scale" || arg == "--inline";
}

}  // namespace

std::optional<int32_t> whole_number(std::string_view text, int32_t min, int32_t max) {
    // from_chars takes a '-' but no '+' and no blanks, and says when the value
    // does not fit; only the end is left to check.
    if (text.empty() || (text.front() == '-' && min >= 0)) return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
    return value;
}

std::string misplaced_option_error(const std::string& arg) {
    if (is_show_option(arg)) return "Error: " + arg + " goes after show";
    return "Unknown option: " + printable_name(arg);
}

ShowArguments parse_show_arguments(const std::vector<std::string>& args) {
    ShowArguments parsed;
    DisplayOptions& options = parsed.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (is_show_option(arg) && arg != "--inline" && !has_value) {
            parsed.error = "Error: option " + arg + " needs a value";
            return parsed;
        }
        if (const NumberOption* option = number_option(arg)) {
            const std::string& text = args[++i];
            const std::optional<int32_t> value = whole_number(text, option->min, kMax);
            if (!value) {
                parsed.error = "Error: invalid value for " + arg + ": " + printable_name(text) +
                               " (expected a whole number from " + std::to_string(option->min) + " to " +
                               std::to_string(kMax) + ")";
                return parsed;
            }
            options.*(option->field) = *value;
        } else if (arg == "--scale") {
            // The terminal knows these modes only: any other would be dropped
            // there and the picture shown as it comes, with no word why.
            const std::string& scale = args[++i];
            if (!is_scale_mode(scale)) {
                parsed.error = "Error: invalid value for --scale: " + printable_name(scale) +
                               " (expected fit, fill, stretch or none)";
                return parsed;
            }
            options.scale = scale;
        } else if (arg == "--inline") {
            options.force_inline = true;
        } else if (!arg.empty() && arg.front() == '-') {
            parsed.error = "Unknown option: " + printable_name(arg);
            return parsed;
        } else {
            parsed.paths.push_back(arg);
        }
    }
    return parsed;
}

}  // namespace kelvane::vistrel
