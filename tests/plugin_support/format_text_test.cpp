/*
 * Checks `format_text`, which formats printf-style into a result no longer than a buffer of the
 * given size minus its terminator, and cuts only at a UTF-8 character boundary. The cut cases put
 * characters of each width across the limit; the other test covers number formats, an empty result
 * and a null format.
 */
#include "plugin_support/format_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane {
namespace {

const std::string kE = "\xC3\xA9";              // é, 2 bytes
const std::string kSnow = "\xE2\x98\x83";       // ☃, 3 bytes
const std::string kSmile = "\xF0\x9F\x98\x80";  // 😀, 4 bytes

TEST(FormatText, CutsWhereTheBufferEndsWithoutSplittingACharacter) {
    struct FormatCutCase {
        const char* name;
        size_t buffer_bytes;
        std::string argument;
        std::string want;
    };
    // The buffer size counts the terminator: "[hello]" is 7 bytes and needs 8, so a buffer of 7
    // keeps 6, "[hello". With 4 bytes there is room for 3; "[a" takes 2, and the 2-byte character
    // would need 4, so it is dropped whole.
    const FormatCutCase cases[] = {
        {"fits", 16, "hello", "[hello]"},
        {"exactly fills the buffer", 8, "hello", "[hello]"},
        {"one byte over", 7, "hello", "[hello"},
        {"two-byte character at the cut", 4, "a" + kE, "[a"},
        {"two-byte character just fits", 5, "a" + kE, "[a" + kE},
        {"three-byte character at the cut", 4, kSnow, "["},
        {"three-byte character just fits", 5, kSnow, "[" + kSnow},
        {"four-byte character at the cut", 6, "x" + kSmile, "[x"},
        {"four-byte character just fits", 7, kSmile + "x", "[" + kSmile + "x"},
        {"a buffer of one holds only the terminator", 1, "hello", ""},
        {"any length", kAnyLength, std::string(5000, 'z'), "[" + std::string(5000, 'z') + "]"},
    };
    for (const FormatCutCase& c : cases) {
        EXPECT_EQ(format_text(c.buffer_bytes, "[%s]", c.argument.c_str()), c.want) << c.name;
    }
}

TEST(FormatText, FormatsNumbersAndGivesNothingForNoFormat) {
    // The expected 12.2 comes from printf's own rounding of 12.25, which is an exact tie in
    // binary.
    EXPECT_EQ(format_text(64, "%d bars, %.1f Hz, %zu", 64, 12.25, size_t{3}), "64 bars, 12.2 Hz, 3");
    EXPECT_EQ(format_text(64, "%s", ""), "");
    // Through a pointer, which carries no format check, as a caller's own
    // variadic wrapper would pass one on.
    std::string (*unchecked)(size_t, const char*, ...) = &format_text;
    // A null format gives an empty string instead of reaching printf.
    EXPECT_EQ(unchecked(64, nullptr), "");
}

}  // namespace
}  // namespace kelvane
