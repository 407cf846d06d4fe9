/*
 * Checks UTF-8 repair: `utf8_repaired` turns each ill-formed byte sequence into one replacement
 * character, `utf8_is_valid` reports whether any was needed, and `utf8_valid_prefix_length`
 * measures the valid start. Each row covers a kind of input: valid text of every length, unused
 * lead bytes, overlong forms, surrogates, code points above the range, and truncated sequences.
 */
#include "plugin_support/utf8_repair.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvane::utf8_is_valid;
using kelvane::utf8_repaired;
using kelvane::utf8_valid_prefix_length;

// The UTF-8 encoding of the replacement character U+FFFD, which takes the place of each ill-formed
// part.
const std::string R = "\xEF\xBF\xBD";

TEST(Utf8Repair, IllFormedPartsBecomeOneReplacementEach) {
    struct Case {
        const char* what;
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        {"ascii", "plain text, long enough to pass the eight-byte steps",
         "plain text, long enough to pass the eight-byte steps"},
        {"every length", "\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80"},
        {"edges of the range", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"stray continuation bytes",
         "a\x80\xBF"
         "b",
         "a" + R + R + "b"},
        {"lead bytes never used", "\xC0\xC1\xF5\xFF", R + R + R + R},
        {"overlong two-byte", "\xC0\xAF", R + R},
        {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"truncated at the end", "ab\xE2\x82", "ab" + R},
        {"truncated before ascii", "\xF0\x9F\x98x", R + "x"},
        {"truncated before another lead", "\xE2\x82\xC3\xA9", R + "\xC3\xA9"},
        {"invalid after eight ascii bytes", "12345678\xFF", "12345678" + R},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_repaired(c.in), c.want) << c.what;
        // Input counts as valid exactly when repair leaves it unchanged, and repairing anything
        // must yield valid text.
        EXPECT_EQ(utf8_is_valid(c.in), c.in == c.want) << c.what;
        EXPECT_TRUE(utf8_is_valid(utf8_repaired(c.in))) << c.what;
    }
    // Worked: "ok" (2) plus "é" (2) is 4 valid bytes, and "\xFF" ends the valid prefix there,
    // ignoring the valid "more" after it.
    EXPECT_EQ(utf8_valid_prefix_length("ok\xC3\xA9\xFFmore"), 4u);
    // Empty input is valid.
    EXPECT_TRUE(utf8_is_valid(""));
}

}  // namespace
