// The one-pass loader against the plain rules: repair the text if it needs
// it, cut it at every line feed, classify each line by the first marker of
// the list found in it. Texts are built from pieces that make markers touch,
// straddle the loader's 64-byte blocks and sit at the very ends of the text,
// with NUL bytes, characters beyond ASCII and ill-formed bytes among them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_support/utf8_repair.h"
#include "tallyo/log/log_lines.h"
#include "tests/tallyo/log/plain_level_rule.h"

namespace kelvane::plugin::tallyo {
namespace {

struct Expected {
    std::string text;
    LogLevel level;
    bool operator==(const Expected&) const = default;
};

std::vector<Expected> plain_rules(const std::string& bytes) {
    std::string text;
    for (size_t at = 0; at <= bytes.size();) {
        const size_t nul = std::min(bytes.find('\0', at), bytes.size());
        text += utf8_repaired(std::string_view(bytes).substr(at, nul - at));
        if (nul < bytes.size()) text += kUtf8Replacement;
        at = nul + 1;
    }
    std::vector<Expected> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t lf = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, lf - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back({line, testing::level_by_plain_rule(line)});
        at = lf + 1;
    }
    return lines;
}

std::vector<Expected> loaded(const std::string& bytes) {
    auto copy = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    ShownText text(std::move(copy), bytes.size());
    std::vector<Expected> lines;
    for (const LogLine& l : text.take_lines()) {
        EXPECT_GE(l.text.data(), text.view().data());  // the lines point into the shown text
        lines.push_back({std::string(l.text), l.level});
    }
    return lines;
}

std::vector<Expected> cut(const std::string& text) {
    std::vector<Expected> lines;
    for (const LogLine& l : cut_lines(text)) lines.push_back({std::string(l.text), l.level});
    return lines;
}

TEST(LineScanTest, AgreesWithThePlainRulesOnRandomTexts) {
    const std::string pieces[] = {"ERROR",
                                  "ERR",
                                  "[E]",
                                  " ERR ",
                                  "WARN",
                                  "[W]",
                                  " WRN ",
                                  "INFO",
                                  "[I]",
                                  " INF ",
                                  "DEBUG",
                                  "[D]",
                                  " DBG ",
                                  " ",
                                  "[",
                                  "]",
                                  "E",
                                  "W",
                                  "I",
                                  "D",
                                  "x",
                                  "RR",
                                  "ARN",
                                  "NFO",
                                  "EBUG",
                                  "BG ",
                                  "\n",
                                  "\n",
                                  "\r\n",
                                  "\r",
                                  "0123456789abcdef0123456789abcdef"};
    const std::string rare[] = {std::string(1, '\0'), "\xC3\xA9", "\xE2\x82\xAC", "\xFF", "\xE2\x82", "\xED\xA0\x80"};
    std::mt19937 rng(20240502);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<size_t> pick_rare(0, std::size(rare) - 1);
    std::uniform_int_distribution<int> length(0, 90), chance(0, 99);
    for (int i = 0; i < 4000; ++i) {
        std::string bytes;
        // Clean texts first, then texts with a rare piece somewhere: before,
        // inside or after the first blocks.
        const bool with_rare = i >= 1000;
        for (int n = length(rng); n > 0; --n) {
            bytes += with_rare && chance(rng) < 3 ? rare[pick_rare(rng)] : pieces[pick(rng)];
        }
        const std::vector<Expected> want = plain_rules(bytes);
        ASSERT_EQ(loaded(bytes), want) << '"' << bytes << '"';
        if (!with_rare) {
            ASSERT_EQ(cut(bytes), want) << '"' << bytes << '"';
        }
    }
}

TEST(LineScanTest, MarkersAtTheEndsOfTheTextAndOfEachBlock) {
    for (const std::string marker : {"ERROR", "[E]", " ERR ", "WARN", "[W]", " WRN ", "INFO", "[I]", " DBG "}) {
        for (size_t before = 0; before < 140; ++before) {
            for (const std::string after : {"", "x", "\n", "1234567"}) {
                const std::string bytes = std::string(before, 'a') + marker + after;
                ASSERT_EQ(loaded(bytes), plain_rules(bytes)) << marker << " after " << before;
            }
        }
    }
}

TEST(LineScanTest, ALargeTextKeepsEveryLine) {
    // Far more lines than the first guess allows for: the guess samples 64 KiB
    // at the start, the end and two places between, and those hold long lines
    // while everything between them is short lines.
    std::string sampled, between;
    for (int i = 0; i < 1024; ++i) sampled += std::string(62, 'a') + "I\n";
    for (int i = 0; i < 50000; ++i) between += "E\n";
    const std::string bytes = sampled + between + sampled + between + sampled + between + sampled;
    ASSERT_EQ(sampled.size(), 65536u);
    const std::vector<Expected> want = plain_rules(bytes);
    const std::vector<Expected> got = loaded(bytes);
    ASSERT_EQ(got.size(), 4 * 1024 + 3 * 50000u);
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kelvane::plugin::tallyo
