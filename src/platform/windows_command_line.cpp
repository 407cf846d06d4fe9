/*
 * Builds a Windows command line by quoting each argument and joining the results with single
 * blanks.
 */
#include "platform/windows_command_line.h"

namespace kelvane::platform {

std::string quote_windows_arg(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
    std::string out = "\"";
    size_t i = 0;
    while (true) {
        size_t backslashes = 0;
        // Counts a run of backslashes; how many are written depends on what follows the run.
        while (i < arg.size() && arg[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i == arg.size()) {
            out.append(backslashes * 2, '\\');
            break;
        }
        // Before a quote, 2n+1 backslashes make the quote literal: a"b becomes "a\"b".
        if (arg[i] == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        out += arg[i++];
    }
    out += '"';
    return out;
}

std::string build_command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line += ' ';
        line += quote_windows_arg(argv[i]);
    }
    return line;
}

}  // namespace kelvane::platform
