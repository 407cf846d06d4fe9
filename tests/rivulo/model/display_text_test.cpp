// Outside texts cut to what a panel could show, never inside a character.
#include <gtest/gtest.h>

#include <string>

#include "rivulo/model/display_text.h"

namespace kelvane::plugin::rivulo {
namespace {

// Each case gives an input and how many leading bytes must survive the cut, so the expected text
// is always a prefix of the input.
TEST(DisplayText, LongTextsAreCutOnACharacterBoundary) {
    struct Case {
        std::string text;
        size_t kept;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // Worked cases: N-1 'a' plus the three-byte euro is N+2 bytes, and a cut at N would split the
    // euro, so it goes whole and N-1 bytes stay. With N-3 'a' the euro ends exactly at N, so only
    // the trailing "b" is dropped.
    const Case cases[] = {
        {"", 0},
        {"short title", 11},
        {std::string(kDisplayTextBytes, 'a'), kDisplayTextBytes},
        {std::string(kDisplayTextBytes + 1, 'a'), kDisplayTextBytes},
        {std::string(kDisplayTextBytes - 1, 'a') + euro, kDisplayTextBytes - 1},
        {std::string(kDisplayTextBytes - 3, 'a') + euro + "b", kDisplayTextBytes},
        {std::string(10 * 1024 * 1024, 'x'), kDisplayTextBytes},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        cut_display_text(text);
        // On failure the input's size is printed instead of the text, since one input is ten
        // megabytes.
        EXPECT_EQ(text, c.text.substr(0, c.kept)) << c.text.size();
    }
}

TEST(DisplayText, ASearchResultKeepsItsAddressesWhole) {
    const std::string huge(1024 * 1024, 'h');
    SearchResult r;
    r.id = r.uri = r.artwork_url = "https://v.example/" + huge;
    r.title = r.subtitle = r.description = r.badge = huge;
    cut_display_texts(r);
    // The display fields hold only one-byte characters, so each is cut to exactly
    // kDisplayTextBytes.
    for (const std::string* text : {&r.title, &r.subtitle, &r.description, &r.badge}) {
        EXPECT_EQ(text->size(), kDisplayTextBytes);
    }
    for (const std::string* address : {&r.id, &r.uri, &r.artwork_url}) {
        EXPECT_EQ(address->size(), huge.size() + 18);
    }
}

}  // namespace
}  // namespace kelvane::plugin::rivulo
