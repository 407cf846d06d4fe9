// Search, the current match and how both live through the reload of the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tallyo/monitor_fixture.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using Matches = std::vector<int32_t>;

// MonitorTest with helpers that load app.log with a given text and search it, or rewrite it and
// load it again.
class SearchTest : public MonitorTest {
protected:
    // Shows `text` as app.log with `query` searched.
    LogMonitor& showing(const std::string& text, const std::string& query) {
        LogMonitor& m = monitor();
        m.load_file(dir.write("app.log", text).c_str());
        // The search runs on the lines just loaded. matches holds line indices, and current_match
        // holds an index into matches.
        m.on_search_changed(query.c_str());
        return m;
    }
    void rewrite(const std::string& text) {
        dir.write("app.log", text);
        // Loading the same path is a reload, which keeps the current match on its line.
        monitor().load_file(dir.file("app.log").c_str());
    }
};

TEST_F(SearchTest, MatchesAreCaseSensitiveSubstrings) {
    struct Case {
        const char* query;
        Matches want;
        int32_t current;
    };
    // Matching is case-sensitive: e is in INFO fine and in an err here but not in ERROR boom. A
    // query longer than every line and an empty query both find nothing, leaving no current match
    // (-1).
    const Case cases[] = {
        {"err", {2}, 0},  // the lower-case word only, not ERROR
        {"ERROR", {0}, 0}, {"e", {1, 2}, 0}, {"a line longer than every line of the file", {}, -1}, {"", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        LogMonitor& m = showing("ERROR boom\nINFO fine\nan err here\n", c.query);
        EXPECT_EQ(m.matches, c.want);
        EXPECT_EQ(m.current_match, c.current);
        EXPECT_TRUE(m.dirty);
    }
}

TEST_F(SearchTest, NextAndPreviousWrap) {
    LogMonitor& m = showing("x1\ny\nx2\nx3\n", "x");
    ASSERT_EQ(m.matches, (Matches{0, 2, 3}));
    // Starting at 0, next walks to 1 and 2, then wraps to 0; prev wraps back to 2 and walks down.
    const std::vector<std::pair<const char*, int32_t>> steps = {{"next", 1}, {"next", 2}, {"next", 0}, {"prev", 2},
                                                                {"prev", 1}, {"prev", 0}, {"prev", 2}};
    for (auto [step, want] : steps) {
        m.dirty = false;
        if (std::string(step) == "next") m.on_next_match();
        else m.on_prev_match();
        EXPECT_EQ(m.current_match, want) << step;
        EXPECT_TRUE(m.dirty);
    }
    // -1 stands for no current match.
    m.current_match = -1;
    m.on_next_match();
    EXPECT_EQ(m.current_match, 0) << "with no current match, next goes to the first";
}

TEST_F(SearchTest, SteppingWithoutMatchesDoesNothing) {
    // With no match, both steps leave the state as it was, without even marking it dirty.
    LogMonitor& m = showing("a\nb\n", "zzz");
    m.dirty = false;
    m.on_next_match();
    m.on_prev_match();
    EXPECT_EQ(m.current_match, -1);
    EXPECT_FALSE(m.dirty);
}

TEST_F(SearchTest, TheCurrentMatchStaysOnItsLineAcrossReloads) {
    struct Case {
        const char* what;
        std::string after;
        Matches matches;
        int32_t current;
    };
    // Shown first: "hit a / miss / hit b / hit c", current match on "hit b" (line 2).
    const Case cases[] = {
        {"lines appended", "hit a\nmiss\nhit b\nhit c\nhit d\n", {0, 2, 3, 4}, 1},
        {"nothing changed", "hit a\nmiss\nhit b\nhit c\n", {0, 2, 3}, 1},
        {"its line no longer matches: the next match", "hit a\nmiss\ngone\nhit c\n", {0, 3}, 1},
        {"no match after it: wraps to the first", "hit a\nmiss\ngone\nno\n", {0}, 0},
        {"its line was removed: the next match", "hit a\nmiss\n", {0}, 0},
        {"no match left", "none\n", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogMonitor& m = showing("hit a\nmiss\nhit b\nhit c\n", "hit");
        m.on_next_match();
        ASSERT_EQ(m.current_match, 1);
        rewrite(c.after);
        EXPECT_EQ(m.matches, c.matches);
        EXPECT_EQ(m.current_match, c.current);
    }
}

TEST_F(SearchTest, ANewFileStartsAtTheFirstMatch) {
    LogMonitor& m = showing("hit\nhit\nhit\n", "hit");
    m.on_next_match();
    m.on_next_match();
    // A different path is a new file: the current match goes back to the first, even though the
    // text is the same.
    m.load_file(dir.write("other.log", "hit\nhit\nhit\n").c_str());
    EXPECT_EQ(m.current_match, 0);
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
