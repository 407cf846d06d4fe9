// The panel's view model without a host: which line is the current match,
// how lines are labelled and coloured, and the status line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallyo/log/log_level.h"
#include "tallyo/panel/log_view.h"

namespace kelvane::plugin::tallyo {
namespace {

const std::string kDash = " \xE2\x80\x94 ";

TEST(LogViewTest, TheCurrentMatchLine) {
    const std::vector<int32_t> matches = {2, 5, 9};
    struct Case {
        const char* what;
        LogSearchView search;
        int32_t want;
    };
    const Case cases[] = {
        {"second match", {"x", matches, 1}, 5},
        {"no query keeps no current line", {"", matches, 1}, -1},
        {"no current match", {"x", matches, -1}, -1},
        {"past the matches", {"x", matches, 3}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(current_match_line(c.search), c.want);
    }
}

TEST(LogViewTest, LabelsAndColours) {
    // The index is zero-based and shown one-based, right-aligned in five columns. The six-digit
    // number 123456 fills its own width and is not cut.
    EXPECT_EQ(line_label_text(6, "seventh"), "    7 seventh");
    EXPECT_EQ(line_label_text(123455, "last"), "123456 last");
    const LogLine error{"ERROR x", LogLevel::error};
    EXPECT_EQ(line_label_color(error, false), 0xFF6B6BFFu);
    // For the current match the match colour replaces the level colour.
    EXPECT_EQ(line_label_color(error, true), kCurrentMatchColor);
}

TEST(LogViewTest, TheViewOfAFile) {
    const std::vector<LogLine> lines = {{"a", LogLevel::other}, {"b x", LogLevel::other}, {"c x", LogLevel::other}};
    const std::vector<int32_t> matches = {1, 2};
    const LogView view = make_log_view(lines, "/logs/app.log", {"x", matches, 1}, true);
    EXPECT_EQ(view.lines.size(), 3u);
    EXPECT_EQ(view.current_line, 2);
    EXPECT_EQ(view.status, "/logs/app.log" + kDash + "2/2 matches | 3 lines | FOLLOW");
    // Without a path the status says no file is loaded; a path with no lines says empty.
    EXPECT_EQ(make_log_view({}, "", {}, false).status, "No file loaded");
    EXPECT_EQ(make_log_view({}, "/e.log", {}, false).status, "/e.log" + kDash + "empty");
}

}  // namespace
}  // namespace kelvane::plugin::tallyo
