/*
 * Checks classify_level in two ways. A table of lines with their expected levels covers each
 * marker form, the blanks needed around three-letter codes, letter case, empty and cut-off input,
 * and lines holding several markers. Then twenty thousand random lines, built from marker pieces
 * and fragments of them, must get the same level from classify_level as from level_by_plain_rule,
 * which returns the first marker of its list found in the line.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "tallyo/log/log_level.h"
#include "tests/tallyo/log/plain_level_rule.h"

namespace kelvane::plugin::tallyo {
namespace {

TEST(LogLevelTest, MarkersDecideTheLevel) {
    struct Case {
        std::string_view line;
        LogLevel want;
    };
    // Three-letter codes count only with a blank on each side, so ERR at the very start or end
    // gives other. ERRORS still contains ERROR, and only upper case counts. With two markers the
    // list order decides, so WARN beats DEBUG.
    const Case cases[] = {
        {"2024-05-01 12:00:00 WARNING disk almost full", LogLevel::warning},
        {"INFO starting, then ERROR while loading", LogLevel::error},
        {"12:00:01.123 [W] cache miss", LogLevel::warning},
        {"12:00:01.123 [E] failed", LogLevel::error},
        {"12:00:01.123 [I] ready", LogLevel::info},
        {"12:00:01.123 [D] tick", LogLevel::debug},
        {"code ERR here", LogLevel::error},
        {"ERR at the start has no blank before it", LogLevel::other},
        {"ends with ERR", LogLevel::other},
        {"ERRORS count as ERROR", LogLevel::error},
        {"x WRN y", LogLevel::warning},
        {"x INF y", LogLevel::info},
        {"x DBG y", LogLevel::debug},
        {"DEBUG details", LogLevel::debug},
        {"information about nothing", LogLevel::other},
        {"an error and a warning, lower case", LogLevel::other},
        {"Error Warning Info Debug", LogLevel::other},
        {"DEBUG then WARN: the more severe wins", LogLevel::warning},
        {"[D] INFO", LogLevel::info},
        {"", LogLevel::other},
        {"[E", LogLevel::other},
        {" ERR", LogLevel::other},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_level(c.line), c.want) << c.line;
}

TEST(LogLevelTest, AgreesWithTheMarkerOrderOnRandomLines) {
    // Lines built from marker pieces and filler, so markers overlap and touch.
    const std::string_view pieces[] = {"ERROR", "ERR",   "[E]", " ERR ", "WARN", "[W]", " WRN ", "INFO", "[I]",
                                       " INF ", "DEBUG", "[D]", " DBG ", " ",    "[",   "]",     "E",    "W",
                                       "I",     "D",     "x",   "RR",    "ARN",  "NFO", "EBUG",  "BG ",  "RN "};
    // A fixed seed builds the same lines on every run, so a failing line can be found again.
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    // From 0 to 8 pieces per line, so the empty line is among the inputs.
    std::uniform_int_distribution<int> length(0, 8);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        for (int n = length(rng); n > 0; --n) line += pieces[pick(rng)];
        // ASSERT stops at the first disagreement, and the quotes show any leading or trailing
        // blanks in the printed line.
        ASSERT_EQ(classify_level(line), testing::level_by_plain_rule(line)) << '"' << line << '"';
    }
}

}  // namespace
}  // namespace kelvane::plugin::tallyo
