/*
 * Checks the UTF-8 cutting helpers: `utf8_cut_length` gives the longest length no larger than a
 * byte limit that ends on a character boundary, `utf8_prefix` returns that prefix, and
 * `utf8_copy_to_buffer` writes such a prefix into a fixed buffer with its terminator.
 */
#include "plugin_support/utf8_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvane::utf8_copy_to_buffer;
using kelvane::utf8_cut_length;
using kelvane::utf8_prefix;

TEST(Utf8Cut, NeverSplitsACharacter) {
    struct Case {
        std::string text;
        size_t max;
        size_t want;
    };
    const std::string e = "\xC3\xA9";              // é, 2 bytes
    const std::string snow = "\xE2\x98\x83";       // ☃, 3 bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // 😀, 4 bytes
    const Case cases[] = {
        {"abc", 10, 3},
        {"abc", 3, 3},
        {"abc", 2, 2},
        {"abc", 0, 0},
        {"a" + e, 2, 1},
        {"a" + e, 3, 3},
        {snow + "x", 1, 0},
        {snow + "x", 2, 0},
        {snow + "x", 3, 3},
        {"ab" + smile, 5, 2},
        {"ab" + smile, 6, 6},
        {smile + smile, 7, 4},
        // Stray continuation bytes (not a character) may be cut through.
        {"a\x80\x80\x80\x80\x80", 4, 4},
    };
    // Worked with `smile + smile` and a limit of 7: the second character would span bytes 5 to 8,
    // past 7, so the cut falls at 4.
    for (const Case& c : cases) EXPECT_EQ(utf8_cut_length(c.text, c.max), c.want) << c.text << " / " << c.max;
    // "x" plus a 4-byte character, limited to 3, keeps only the 1-byte "x".
    EXPECT_EQ(utf8_prefix("x" + smile, 3), "x");
}

TEST(Utf8Cut, CopyToBufferTerminatesOnABoundary) {
    char buffer[4] = {'?', '?', '?', '?'};
    utf8_copy_to_buffer("a\xE2\x98\x83", buffer, sizeof buffer);  // 3 text bytes fit: "a" + 2 of 3
    EXPECT_STREQ(buffer, "a");
    utf8_copy_to_buffer("xyz", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "xyz");
    // A zero-size buffer is left untouched, not even terminated, so it still reads "xyz".
    utf8_copy_to_buffer("anything", buffer, 0);  // nothing written
    EXPECT_STREQ(buffer, "xyz");
}

}  // namespace
