// Where each named rule finds a key's value in a JSON text, on the texts that
// tell the rules apart: a key inside another value, blanks or line breaks
// before the colon, a key with no colon after it, nesting.
#include "plugin_support/json_key_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvane {
namespace {

constexpr size_t kNone = std::string::npos;

// What follows the colon the rule stops at, or "<none>".
std::string value_text(std::string_view text, std::string_view key, JsonKeyMatch match) {
    const std::optional<size_t> at = find_json_key_value(text, key, match);
    return at ? std::string(text.substr(*at)) : "<none>";
}

TEST(JsonKeySearch, EachRuleFindsWhatItsReadersRelyOn) {
    struct KeyRuleCase {
        const char* text;
        const char* adjacent;  // colon_adjacent
        const char* next;      // next_colon
        const char* spaced;    // spaced_colon
        const char* member;    // member_name
    };
    const KeyRuleCase cases[] = {
        {R"({"k":1})", "1}", "1}", "1}", "1}"},
        {R"({"k" : 1})", "<none>", " 1}", " 1}", " 1}"},
        // A line break before the colon: only the rules that allow it go on.
        {"{\"k\"\n:1}", "<none>", "1}", "1}", "<none>"},
        // The key as another member's value, another colon later.
        {R"({"x":"k","y":1})", "<none>", "1}", "<none>", "<none>"},
        {R"({"x":"k","k":2})", "2}", "2}", "2}", "2}"},
        // The quote that seems to open the key closes a value ending in an
        // escaped backslash: only a member name search sees that.
        {R"({"x":"a\\"k":3})", "3}", "3}", "3}", "<none>"},
        // The key with no colon after it anywhere.
        {R"(["k"])", "<none>", "<none>", "<none>", "<none>"},
        // Nested: every rule takes the first one in the text.
        {R"({"a":{"k":4},"k":5})", R"(4},"k":5})", R"(4},"k":5})", R"(4},"k":5})", R"(4},"k":5})"},
        // A longer key that starts like it is not it.
        {R"({"kk":6,"k":7})", "7}", "7}", "7}", "7}"},
        {"", "<none>", "<none>", "<none>", "<none>"},
    };
    for (const KeyRuleCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(value_text(c.text, "k", JsonKeyMatch::colon_adjacent), c.adjacent);
        EXPECT_EQ(value_text(c.text, "k", JsonKeyMatch::next_colon), c.next);
        EXPECT_EQ(value_text(c.text, "k", JsonKeyMatch::spaced_colon), c.spaced);
        EXPECT_EQ(value_text(c.text, "k", JsonKeyMatch::member_name), c.member);
    }
}

TEST(JsonKeySearch, SearchingOnFromAnOffset) {
    const std::string text = R"({"k":1,"k":2})";
    const std::optional<size_t> first = find_json_key_value(text, "k", JsonKeyMatch::colon_adjacent);
    ASSERT_TRUE(first);
    EXPECT_EQ(text.substr(*first), R"(1,"k":2})");
    const std::optional<size_t> second = find_json_key_value(text, "k", JsonKeyMatch::colon_adjacent, *first);
    ASSERT_TRUE(second);
    EXPECT_EQ(text.substr(*second), "2}");
    EXPECT_FALSE(find_json_key_value(text, "k", JsonKeyMatch::colon_adjacent, *second));
    EXPECT_FALSE(find_json_key_value(text, "k", JsonKeyMatch::member_name, text.size() + 1));
}

TEST(JsonKeySearch, AnOpeningRightAfterTheColon) {
    struct OpeningCase {
        const char* text;
        char opening;
        size_t want;  // offset of the opening, or kNone
    };
    const OpeningCase cases[] = {
        {R"({"q":[1]})", '[', 5},      {R"({"q":5,"q":[1]})", '[', 11},  // the first "q": is passed over
        {R"({"q": [1]})", '[', kNone},                                   // nothing may stand between
        {R"({"q":"text"})", '"', 5},   {R"({"q":"text"})", '[', kNone},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(find_json_key_opening(c.text, "q", c.opening).value_or(kNone), c.want);
    }
}

}  // namespace
}  // namespace kelvane
