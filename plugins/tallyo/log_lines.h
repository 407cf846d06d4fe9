#pragma once
// Cutting a log file's text into the lines the viewer shows.
#include <string>
#include <string_view>
#include <vector>

#include "tallyo/log_level.h"

namespace kelvane::plugin::tallyo {

struct LogLine {
    std::string text;  // without its line feed and one trailing carriage return
    LogLevel level = LogLevel::other;
};

// The shown form of one line of the file: bytes that are not UTF-8 and NUL
// bytes (which would end the text handed to the host) become U+FFFD.
std::string display_text(std::string_view raw_line);

// Makes `lines` the lines of `text`: a piece per line feed, the last piece
// kept when the text does not end with one, each losing one trailing carriage
// return, each classified. Entries whose text did not change are kept as they
// are, so a reload of a file that only grew copies just the new lines.
// Returns true when the count or any line's text changed.
bool assign_lines(std::vector<LogLine>& lines, std::string_view text);

}  // namespace kelvane::plugin::tallyo
