// What the host prints of a text it was handed: every byte that could drive or
// reorder a terminal, or that is no UTF-8, written out, and plain text,
// however long, as it is.
#include "devhost/base/text_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane::devhost::testing {
namespace {

struct QuoteCase {
    const char* what;
    std::string text;
    std::string escaped;  // escape_controls
    std::string quoted;   // quote_text
};

TEST(TextQuote, ControlsAndBrokenBytesAreWrittenOutAndPlainTextStaysAsItIs) {
    const QuoteCase cases[] = {
        {"empty", "", "", "\"\""},
        {"plain", "hello, world ~!", "hello, world ~!", "\"hello, world ~!\""},
        {"quote and backslash", "a\"b\\c", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line breaks and tab", "a\nb\rc\td", "a\\nb\\rc\\td", "\"a\\nb\\rc\\td\""},
        {"escape and delete", "x\x1b[2J\x7fy", "x\\x1b[2J\\x7fy", "\"x\\x1b[2J\\x7fy\""},
        {"a NUL", std::string("a\0b", 3), "a\\x00b", "\"a\\x00b\""},
        {"UTF-8 stays", "gr\xc3\xbc\xc3\x9f \xe2\x80\xa2 \xf0\x9f\x98\x80",
         "gr\xc3\xbc\xc3\x9f \xe2\x80\xa2 \xf0\x9f\x98\x80", "\"gr\xc3\xbc\xc3\x9f \xe2\x80\xa2 \xf0\x9f\x98\x80\""},
        {"C1 control (CSI)",
         "a\xc2\x9b"
         "31m",
         "a\\u009b31m", "\"a\\u009b31m\""},
        {"bidirectional override and isolate",
         "a\xe2\x80\xae"
         "b\xe2\x81\xa6"
         "c",
         "a\\u202eb\\u2066c", "\"a\\u202eb\\u2066c\""},
        {"bytes that are no UTF-8", "a\xff\xc3(\xe2\x80", "a\\xff\\xc3(\\xe2\\x80", "\"a\\xff\\xc3(\\xe2\\x80\""},
        {"a long plain run with one break", std::string(70000, 'x') + "\n" + std::string(3, 'y'),
         std::string(70000, 'x') + "\\n" + "yyy", "\"" + std::string(70000, 'x') + "\\nyyy\""},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(escape_controls(c.text), c.escaped);
        EXPECT_EQ(quote_text(c.text), c.quoted);
    }
}

}  // namespace
}  // namespace kelvane::devhost::testing
