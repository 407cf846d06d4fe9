#include "vistrel/command_line.h"

#include <cstdlib>
#include <limits>

#include "vistrel/frame_text.h"

namespace kelvane::vistrel {

int32_t leading_integer(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

ShowArguments parse_show_arguments(const std::vector<std::string>& args) {
    ShowArguments parsed;
    DisplayOptions& options = parsed.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (has_value && (arg == "--cols" || arg == "--rows" || arg == "--z")) {
            const int32_t value = leading_integer(args[++i]);
            (arg == "--cols" ? options.cols : arg == "--rows" ? options.rows : options.z) = value;
        } else if (has_value && arg == "--scale") {
            // Any mode name the terminal may know is passed on, but a value that
            // could end the frame or add fields to it is refused.
            const std::string& scale = args[++i];
            if (!is_frame_safe_value(scale)) {
                parsed.error = "Error: invalid scale: " + printable_name(scale);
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
