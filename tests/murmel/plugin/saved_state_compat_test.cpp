// Pane texts as murmel has always written them must read back to the values
// they were written from, and the writer must still write exactly them: the
// host keeps these texts across versions of the plug-in.
#include <gtest/gtest.h>

#include <string>

#include "murmel/plugin/saved_state.h"

namespace kelvane::plugin::murmel {
namespace {

struct WrittenState {
    const char* name;
    std::string text;  // as the writer wrote it
    std::string room;
    int32_t scroll_offset;
    std::string draft;
    int32_t cursor;
    uint64_t conversation;
};

const WrittenState kWritten[] = {
    {"no draft", R"({"room":"main","scroll_offset":3})", "main", 3, "", 0, 0},
    {"draft without conversation", R"({"room":"main","scroll_offset":0,"draft":"x","cursor_byte":1})", "main", 0, "x",
     1, 0},
    {"quotes, controls and non-ASCII",
     R"({"room":"team \u0022blue\u0022","scroll_offset":12,"draft":"half-typed )"
     "\xC3\xA9"
     R"(\\ line\nnext\t\u0001\r\u001f)"
     "\x7f\xF0\x9F\x98\x80"
     R"(","cursor_byte":13,"draft_conversation":4211})",
     "team \"blue\"", 12, "half-typed \xC3\xA9\\ line\nnext\t\x01\r\x1f\x7f\xF0\x9F\x98\x80", 13, 4211},
    {"values that are key names",
     R"({"room":"\u0063ursor_byte","scroll_offset":0,"draft":"\u0064raft_conversation","cursor_byte":2})",
     "cursor_byte", 0, "draft_conversation", 2, 0},
    {"values that name keys after a quote",
     R"({"room":"\u0073croll_offset","scroll_offset":0,"draft":"say \u0022cursor_byte\u0022:1 and )"
     R"(\u0022draft_conversation\u0022:9","cursor_byte":2,"draft_conversation":4})",
     "scroll_offset", 0, "say \"cursor_byte\":1 and \"draft_conversation\":9", 2, 4},
    {"an open quote before a key name",
     R"({"room":"main","scroll_offset":0,"draft":"hlaf-typed \u0022draft_conversation","cursor_byte":2})", "main", 0,
     "hlaf-typed \"draft_conversation", 2, 0},
};

ChatModel model_for(const WrittenState& c) {
    ChatModel model;
    ChatRuntimeConfig config = model.config();
    config.room = c.room;
    model.set_config(config);
    model.select_conversation(c.conversation);
    model.set_scroll_offset(c.scroll_offset);
    return model;
}

TEST(PanelStateCompatibility, TextsWrittenBeforeReadBackToTheirValues) {
    for (const WrittenState& c : kWritten) {
        SCOPED_TRACE(c.name);
        const char* text = c.text.c_str();
        std::string read;
        ASSERT_TRUE(state_json_get_string(text, "room", &read));
        EXPECT_EQ(read, c.room);
        uint64_t n = 99;
        ASSERT_TRUE(state_json_get_int(text, "scroll_offset", &n));
        EXPECT_EQ(n, static_cast<uint64_t>(c.scroll_offset));
        read = "unchanged";
        EXPECT_EQ(state_json_get_string(text, "draft", &read), !c.draft.empty());
        EXPECT_EQ(read, c.draft.empty() ? "unchanged" : c.draft);
        n = 99;
        EXPECT_EQ(state_json_get_int(text, "cursor_byte", &n), !c.draft.empty());
        if (!c.draft.empty()) {
            EXPECT_EQ(n, static_cast<uint64_t>(c.cursor));
        }
        n = 0;
        EXPECT_EQ(state_json_get_int(text, "draft_conversation", &n), c.conversation != 0);
        EXPECT_EQ(n, c.conversation);
    }
}

TEST(PanelStateCompatibility, TheWriterStillWritesTheSameTexts) {
    for (const WrittenState& c : kWritten) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_panel_state_json(model_for(c), c.draft, c.cursor), c.text);
    }
}

// Texts the plug-in did not write: every escape JSON has decodes to its
// character, and a quoted key inside an earlier value is still the first
// occurrence (the key search's rule for these texts).
TEST(PanelStateCompatibility, HandWrittenTextsReadAsTheyAlwaysDid) {
    struct Case {
        const char* text;
        const char* key;
        std::string want;
    };
    const Case cases[] = {
        {R"({"draft":"a\"b\\c\/d"})", "draft", "a\"b\\c/d"},
        {R"({"draft":"\u00e9\u2603\n\r\t"})", "draft", "\xC3\xA9\xE2\x98\x83\n\r\t"},
        {R"({"draft":"\q\u12"})", "draft", "qu12"},
        {R"({"room" : "spaced"})", "room", "spaced"},
        {"{\"room\":\n\"next line\"}", "room", "next line"},
        {R"({"x":"room","y":"main"})", "room", "main"},
    };
    for (const Case& c : cases) {
        std::string read;
        ASSERT_TRUE(state_json_get_string(c.text, c.key, &read)) << c.text;
        EXPECT_EQ(read, c.want) << c.text;
    }
    uint64_t n = 0;
    EXPECT_TRUE(state_json_get_int(R"({"room":"cursor_byte","scroll_offset":5})", "cursor_byte", &n));
    EXPECT_EQ(n, 5u);
}

// Escapes this reader once read otherwise: \b and \f as the letters, and each
// half of a surrogate pair as a character of its own (not UTF-8).
TEST(PanelStateCompatibility, EveryJsonEscapeDecodesAsJsonMeansIt) {
    std::string read;
    ASSERT_TRUE(state_json_get_string(R"({"draft":"a\bb\fc"})", "draft", &read));
    EXPECT_EQ(read, "a\bb\fc");
    ASSERT_TRUE(state_json_get_string(R"({"draft":"\ud83d\ude00 \ud83d"})", "draft", &read));
    EXPECT_EQ(read, "\xF0\x9F\x98\x80 \xEF\xBF\xBD");
    // Stray bytes once went into the composer and out into the text as they were.
    ASSERT_TRUE(state_json_get_string("{\"draft\":\"a\xff\"}", "draft", &read));
    EXPECT_EQ(read, "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kelvane::plugin::murmel
