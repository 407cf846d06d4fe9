/*
 * Works out, without any host calls, what the panel shows: label text and colour per line, which
 * line holds the current match, and the status line. make_log_view combines current_match_line and
 * status_text into one LogView.
 */
#include "tallyo/panel/log_view.h"

#include <cstdio>

#include "plugin_support/utf8_cut.h"
#include "tallyo/log/log_level.h"

namespace kelvane::plugin::tallyo {
namespace {

// The status has always been formatted into 256 bytes.
constexpr size_t kStatusBytes = 255;

}  // namespace

std::string count_of_lines(size_t count) {
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// Index 0 with text "boot" gives "    1 boot".
std::string line_label_text(size_t index, std::string_view text) {
    char number[16];
    std::snprintf(number, sizeof number, "%5d ", static_cast<int>(index + 1));
    std::string label(number);
    label.append(text);
    return label;
}

uint32_t line_label_color(const LogLine& line, bool current) {
    return current ? kCurrentMatchColor : level_color(line.level);
}

// Returns -1 for an empty query, a negative current match, or an index past the end of matches.
int32_t current_match_line(const LogSearchView& search) {
    if (search.query.empty() || search.current_match < 0) return -1;
    const auto index = static_cast<size_t>(search.current_match);
    return index < search.matches.size() ? search.matches[index] : -1;
}

std::string status_text(std::string_view path, size_t line_count, const LogSearchView& search, bool follow) {
    // A file "a.log" with 40 lines, matches 5, current_match 1 and follow gives "a.log — 2/5
    // matches | 40 lines | FOLLOW".
    if (line_count == 0) return path.empty() ? "No file loaded" : std::string(path) + kEmDashText + "empty";
    std::string text = std::string(path) + kEmDashText;
    if (!search.query.empty()) {
        text += std::to_string(search.current_match + 1) + "/" + std::to_string(search.matches.size()) + " matches | ";
    }
    text += count_of_lines(line_count);
    if (follow) text += " | FOLLOW";
    return std::string(utf8_prefix(text, kStatusBytes));
}

// The view's span refers to the caller's lines without owning them, so it must not outlive them.
LogView make_log_view(std::span<const LogLine> lines, std::string_view path, const LogSearchView& search, bool follow) {
    return LogView{lines, current_match_line(search), status_text(path, lines.size(), search, follow)};
}

}  // namespace kelvane::plugin::tallyo
