/*
 * Tests for the panel-state writer and its two key readers. build_panel_state_json turns a
 * ChatModel plus a draft and cursor into JSON text, and state_json_get_string and
 * state_json_get_int read single keys back from that text. Each test writes through a model built
 * by model_with, then checks the text with nlohmann::json and with the plug-in's own readers, so
 * the two must agree on escaping and key order. The reader cases at the end pin down edge
 * behaviour on text the writer never makes.
 */
#include "murmel/plugin/saved_state.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvane::plugin::murmel {
namespace {

// Sets only the room and scroll offset and selects no conversation, so the text carries no
// draft_conversation key unless a caller selects one afterwards.
ChatModel model_with(const std::string& room, int32_t scroll) {
    ChatModel model;
    ChatRuntimeConfig config = model.config();
    config.room = room;
    model.set_config(config);
    model.set_scroll_offset(scroll);
    return model;
}

TEST(PanelState, WritesTheFixedShapeAndOmitsAnEmptyDraft) {
    // An empty draft drops cursor_byte too, even with a cursor of 0 given; keys keep the fixed
    // order room, scroll_offset, draft, cursor_byte.
    EXPECT_EQ(build_panel_state_json(model_with("main", 3), "", 0), "{\"room\":\"main\",\"scroll_offset\":3}");
    EXPECT_EQ(build_panel_state_json(model_with("main", 0), "abc", 2),
              "{\"room\":\"main\",\"scroll_offset\":0,\"draft\":\"abc\",\"cursor_byte\":2}");
}

TEST(PanelState, HostileRoomsAndDraftsStayValidJsonAndReadBack) {
    const std::string room = "r\"o\\om\x01";
    // Quote, backslash, tab, newline, CR, form feed and the two-byte UTF-8 é each need their own
    // escape or pass-through.
    const std::string draft = "say \"hi\"\\\there\nnext\rline\x0c\xC3\xA9";
    const std::string text = build_panel_state_json(model_with(room, 7), draft, 5);
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    ASSERT_TRUE(parsed["room"].is_string());
    EXPECT_EQ(parsed["room"].get<std::string>(), room);
    EXPECT_EQ(parsed["draft"].get<std::string>(), draft);
    // JSON forbids a raw tab inside a string, so it must come out as the two-character escape.
    EXPECT_NE(text.find("\\t"), std::string::npos);

    std::string read;
    ASSERT_TRUE(state_json_get_string(text.c_str(), "room", &read));
    EXPECT_EQ(read, room);
    ASSERT_TRUE(state_json_get_string(text.c_str(), "draft", &read));
    EXPECT_EQ(read, draft);
}

// A room or draft that quotes a key's name, or is one, must not be read back
// as that key: the draft would go to another conversation or cursor.
TEST(PanelState, ValuesNamingKeysReadBackAsWritten) {
    struct KeyNamingValue {
        const char* room;
        const char* draft;
        uint64_t conversation;
    };
    const KeyNamingValue table[] = {
        {"main", "hlaf-typed \"draft_conversation", 0},
        {"main", "say \"cursor_byte\":1 and \"draft_conversation\":9", 4},
        {"cursor_byte", "draft_conversation", 0},
        {"draft_conversation", "cursor_byte", 7},
        {"scroll_offset", "room", 2},
    };
    for (const KeyNamingValue& c : table) {
        SCOPED_TRACE(c.draft);
        ChatModel model = model_with(c.room, 3);
        model.select_conversation(c.conversation);
        const std::string text = build_panel_state_json(model, c.draft, 2);
        // The text must parse as strict JSON before the key search is judged on it.
        ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
        std::string read;
        ASSERT_TRUE(state_json_get_string(text.c_str(), "room", &read));
        EXPECT_EQ(read, c.room);
        ASSERT_TRUE(state_json_get_string(text.c_str(), "draft", &read));
        EXPECT_EQ(read, c.draft);
        uint64_t n = 0;
        ASSERT_TRUE(state_json_get_int(text.c_str(), "scroll_offset", &n));
        EXPECT_EQ(n, static_cast<uint64_t>(model.scroll_offset()));
        ASSERT_TRUE(state_json_get_int(text.c_str(), "cursor_byte", &n));
        EXPECT_EQ(n, 2u);
        n = 0;
        // With conversation 0 no draft_conversation key is written, so the read fails and n stays
        // 0.
        EXPECT_EQ(state_json_get_int(text.c_str(), "draft_conversation", &n), c.conversation != 0);
        EXPECT_EQ(n, c.conversation);
    }
}

TEST(PanelState, Readers) {
    uint64_t n = 5;
    // A negative number is held at 0 rather than wrapped round to 2^64 - 7.
    EXPECT_TRUE(state_json_get_int("{\"scroll_offset\":-7}", "scroll_offset", &n));
    EXPECT_EQ(n, 0u);
    // No digits after the colon: the key is there and reads 0.
    n = 5;
    EXPECT_TRUE(state_json_get_int("{\"cursor_byte\": }", "cursor_byte", &n));
    EXPECT_EQ(n, 0u);
    // A number beyond 64 bits still counts as found; its value, cut to 32 bits, reads -1.
    EXPECT_TRUE(state_json_get_int("{\"cursor_byte\":99999999999999999999999}", "cursor_byte", &n));
    EXPECT_EQ(static_cast<int32_t>(n), -1);
    // A key with no colon after it is not found.
    EXPECT_FALSE(state_json_get_int("{\"cursor_byte\"}", "cursor_byte", &n));
    EXPECT_FALSE(state_json_get_int(nullptr, "x", &n));

    std::string s = "unchanged";
    // An unterminated string, an escape cut off at the end, or a number where a string is wanted
    // all fail without touching s.
    EXPECT_FALSE(state_json_get_string("{\"draft\":\"open", "draft", &s));
    EXPECT_FALSE(state_json_get_string("{\"draft\":\"open\\", "draft", &s));
    EXPECT_FALSE(state_json_get_string("{\"draft\":12}", "draft", &s));
    EXPECT_EQ(s, "unchanged");
    // An empty string value is found and does overwrite s.
    EXPECT_TRUE(state_json_get_string("{\"draft\":\"\"}", "draft", &s));
    EXPECT_EQ(s, "");
    // The first occurrence counts, also inside an earlier value.
    EXPECT_TRUE(state_json_get_int("{\"room\":\"cursor_byte\",\"scroll_offset\":5}", "cursor_byte", &n));
    EXPECT_EQ(n, 5u);
}

}  // namespace
}  // namespace kelvane::plugin::murmel
