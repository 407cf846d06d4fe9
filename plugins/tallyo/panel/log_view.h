#pragma once
// What the log panel shows, worked out without a host: the numbered, coloured
// lines and the status line.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tallyo/log/log_lines.h"

namespace kelvane::plugin::tallyo {

// A blank, an em dash and a blank: between a path and what is said of it.
inline const std::string kEmDashText = " \xE2\x80\x94 ";

// The status line when no file is named at all: no "file" in the
// configuration and no data folder to find the terminal's log in.
inline constexpr const char* kNoFileNamed =
    "No file loaded: set \"file\" in the tallyo configuration (there is no data folder for the terminal's log)";

// "1 line", "2 lines".
std::string count_of_lines(size_t count);

struct LogSearchView {
    std::string_view query;
    std::span<const int32_t> matches;
    int32_t current_match = -1;
};

struct LogView {
    std::span<const LogLine> lines;  // one label each, numbered from 1
    int32_t current_line = -1;       // the line in the current-match colour; -1 for none
    std::string status;
};

// A line's label: its number right-aligned in five columns, a blank, its text.
std::string line_label_text(size_t index, std::string_view text);
uint32_t line_label_color(const LogLine& line, bool current);

// The line the current match is on; -1 without a query or a current match.
int32_t current_match_line(const LogSearchView& search);

// "No file loaded", "<path> — empty", "<path> — 2/5 matches | 40 lines | FOLLOW"...,
// cut on a character boundary to the 255 bytes it has always had.
std::string status_text(std::string_view path, size_t line_count, const LogSearchView& search, bool follow);

LogView make_log_view(std::span<const LogLine> lines, std::string_view path, const LogSearchView& search, bool follow);

}  // namespace kelvane::plugin::tallyo
