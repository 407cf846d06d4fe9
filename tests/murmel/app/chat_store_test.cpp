/*
 * Exercises ChatStore against a real SQLite file in a temporary folder. Each fixture test opens a
 * not-yet-existing nested path, creates the schema and upserts conversation 7 before adding
 * messages through the store's own calls. Some tests go around the store with raw SQL on its
 * connection, either to plant values it would never write (an out-of-range state, broken JSON) or
 * to read a column directly. The rules pinned here cover several things: delivery state only moves
 * forward, pages hold the newest rows oldest first, and pages, the resend list and the live view
 * sort alike. They also check what an upsert keeps, how a closed store answers, and how the
 * database path follows the environment.
 */
#include "murmel/app/chat_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::murmel {
namespace {

using kelvane::test_support::ScopedEnv;
using kelvane::test_support::TempDir;

// The sender is fixed at 42, the node the unacknowledged queries below ask about; the state
// defaults to Sending, so each update case starts from there.
ChatMessage text_message(uint64_t id, uint64_t conversation, int64_t at, const std::string& text,
                         int32_t state = kDeliverySending) {
    ChatMessage m;
    m.id = id;
    m.conversation_id = conversation;
    m.sender_node_id = 42;
    m.sender_name = "Ann";
    m.created_at_ms = at;
    // In place, as GCC 12 at -O2 warns falsely about a moved variant temporary.
    m.parts.emplace_back(TextPart{text});
    m.delivery_state = state;
    return m;
}

// The remote node equals the conversation id, and both times are 100, so the upsert test can see
// that a later creation time of 1 does not replace it.
Conversation conversation(uint64_t id, const std::string& title) {
    Conversation c;
    c.id = id;
    c.remote_node_id = id;
    c.title = title;
    c.created_at_ms = 100;
    c.updated_at_ms = 100;
    return c;
}

class ChatStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // The sub/dir folders do not exist yet, so open has to create the parent folders itself.
        ASSERT_TRUE(store.open(dir.file("sub/dir/chat.db")));
        ASSERT_TRUE(store.create_schema());
        ASSERT_TRUE(store.upsert_conversation(conversation(7, "Ann")));
    }

    // Reads the raw column, skipping load_messages' mapping of out-of-range values; -1 means no
    // row has that id.
    int32_t stored_state(uint64_t id) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(store.connection(), "SELECT delivery_state FROM messages WHERE id = ?1", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(id));
        int32_t state = -1;
        if (sqlite3_step(s) == SQLITE_ROW) state = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return state;
    }

    // 0 is SQLITE_OK; used to plant values the store's own calls would not write.
    void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(store.connection(), sql, nullptr, nullptr, nullptr), 0); }

    TempDir dir;
    ChatStore store;
};

TEST_F(ChatStoreTest, DeliveryStateOnlyMovesForward) {
    // first is applied from Sending and must succeed; second is the move under test, second_ok its
    // expected result and stored the column afterwards.
    struct Case {
        int32_t first;
        int32_t second;
        bool second_ok;
        int32_t stored;
    };
    // Sent to Failed, Delivered to Sent and Failed to Delivered are all refused; Sent to Delivered
    // is allowed; writing the same state again also reports false.
    const Case cases[] = {
        {kDeliverySent, kDeliveryFailed, false, kDeliverySent},
        {kDeliveryDelivered, kDeliverySent, false, kDeliveryDelivered},
        {kDeliveryFailed, kDeliveryDelivered, false, kDeliveryFailed},
        {kDeliverySent, kDeliveryDelivered, true, kDeliveryDelivered},
        {kDeliverySent, kDeliverySent, false, kDeliverySent},
    };
    // Each case gets a fresh message id, starting at 101, so no earlier case's state carries over.
    uint64_t id = 100;
    for (const Case& c : cases) {
        ASSERT_TRUE(store.insert_message(text_message(++id, 7, 1000, "x")));
        EXPECT_TRUE(store.update_delivery_state(id, c.first));
        EXPECT_EQ(store.update_delivery_state(id, c.second), c.second_ok) << c.first << "->" << c.second;
        EXPECT_EQ(stored_state(id), c.stored) << c.first << "->" << c.second;
    }
    // Sending may go straight to Failed, and an id with no row reports false.
    ASSERT_TRUE(store.insert_message(text_message(++id, 7, 1000, "x")));
    EXPECT_TRUE(store.update_delivery_state(id, kDeliveryFailed));
    EXPECT_EQ(stored_state(id), kDeliveryFailed);
    EXPECT_FALSE(store.update_delivery_state(999999, kDeliverySent));

    // A stored value out of range counts as Sending, when read and in the rule.
    ASSERT_TRUE(store.insert_message(text_message(++id, 7, 1000, "x")));
    // 7 is outside the known states, so it is written with raw SQL.
    exec(("UPDATE messages SET delivery_state = 7 WHERE id = " + std::to_string(id)).c_str());
    // The stored 7 loads as Sending, and because Sending may move to Failed, the update below
    // succeeds.
    EXPECT_EQ(store.load_messages(7, 100, 0).back().delivery_state, kDeliverySending);
    EXPECT_TRUE(store.update_delivery_state(id, kDeliveryFailed));
}

TEST_F(ChatStoreTest, PageIsTheNewest100OldestFirst) {
    // Ids 1 to 150 at times 1001 to 1150, so time order and id order agree.
    for (uint64_t i = 1; i <= 150; ++i)
        ASSERT_TRUE(store.insert_message(text_message(i, 7, static_cast<int64_t>(1000 + i), std::to_string(i))));
    ASSERT_TRUE(store.upsert_conversation(conversation(8, "Bob")));
    // A newer message in another conversation must stay out of conversation 7's page.
    ASSERT_TRUE(store.insert_message(text_message(9999, 8, 5000, "other conversation")));
    // With a limit of 100 and a bound of 0 (no bound), the page is ids 51 to 150 in ascending
    // order.
    std::vector<ChatMessage> page = store.load_messages(7, 100, 0);
    ASSERT_EQ(page.size(), 100u);
    EXPECT_EQ(page.front().id, 51u);
    EXPECT_EQ(page.back().id, 150u);
    ASSERT_EQ(page.back().parts.size(), 1u);
    EXPECT_EQ(std::get<TextPart>(page.back().parts[0]).text, "150");

    // A bound of 1051 keeps times up to 1050, that is ids up to 50; the newest 10 of those are 41
    // to 50.
    std::vector<ChatMessage> older = store.load_messages(7, 10, 1051);
    ASSERT_EQ(older.size(), 10u);
    EXPECT_EQ(older.front().id, 41u);
    EXPECT_EQ(older.back().id, 50u);
}

// Messages of one millisecond have one order wherever they are read: the
// page shown, and the messages handed back to go again. It is the creation
// time, then the id as the signed number the store holds, which is also the
// order the model keeps live.
TEST_F(ChatStoreTest, PagesAndWaitingMessagesShareOneOrderAlsoWithinAMillisecond) {
    struct Row {
        uint64_t id;
        int64_t at;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;  // in the order inserted
        std::vector<uint64_t> expected;
    };
    const uint64_t negative = 0x8000000000000005ULL;  // below every positive id as a signed number
    // In the third case the high-bit id is negative as a signed number, so at time 5 it comes
    // before id 2, while id 1 at time 4 leads by time.
    const Case cases[] = {
        {"by time", {{30, 3}, {10, 1}, {20, 2}}, {10, 20, 30}},
        {"one millisecond", {{9, 5}, {4, 5}, {7, 5}}, {4, 7, 9}},
        {"one millisecond with an id past the sign bit", {{2, 5}, {negative, 5}, {1, 4}}, {1, negative, 2}},
    };
    uint64_t conv = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh conversation for each case keeps earlier rows out of each comparison.
        ++conv;
        ASSERT_TRUE(store.upsert_conversation(conversation(conv, "Peer")));
        // Mirrors every stored row as a MessageView, so that shown_before can be checked against
        // the store's SQL order.
        std::vector<MessageView> live;
        for (const Row& row : c.rows) {
            // Stored as Sent from sender 42, so every row counts as unacknowledged to 42.
            ASSERT_TRUE(store.insert_message(text_message(row.id, conv, row.at, "t", kDeliverySent)));
            MessageView view;
            view.id = row.id;
            view.created_at_ms = row.at;
            live.push_back(view);
        }
        auto ids = [](const std::vector<ChatMessage>& messages) {
            std::vector<uint64_t> list;
            for (const ChatMessage& m : messages) list.push_back(m.id);
            return list;
        };
        EXPECT_EQ(ids(store.load_messages(conv, 100, 0)), c.expected);
        EXPECT_EQ(ids(store.load_unacknowledged_to(42, conv, 100)), c.expected);
        // Within each case no two rows share both time and id, so the result depends on
        // shown_before alone.
        std::stable_sort(live.begin(), live.end(), shown_before);
        std::vector<uint64_t> live_ids;
        for (const MessageView& v : live) live_ids.push_back(v.id);
        EXPECT_EQ(live_ids, c.expected);
        // Every row of the case is Sent and from 42, so the count equals the row count.
        EXPECT_EQ(store.count_unacknowledged_to(42, conv), c.rows.size());
        EXPECT_EQ(store.count_unacknowledged_to(43, conv), 0u) << "another sender's";
    }
}

TEST_F(ChatStoreTest, AMessageIsToItsConversationFromItsSender) {
    ASSERT_TRUE(store.insert_message(text_message(5, 7, 1, "t", kDeliverySent)));
    // All three must match (id, sender and conversation); changing any one of them gives false.
    EXPECT_TRUE(store.is_message_to(5, 42, 7));
    EXPECT_FALSE(store.is_message_to(5, 42, 8));
    EXPECT_FALSE(store.is_message_to(5, 43, 7));
    EXPECT_FALSE(store.is_message_to(6, 42, 7));
}

TEST_F(ChatStoreTest, InsertKeepsTheFirstRowAndLargeIdsRoundTrip) {
    // Past the sign bit, so it is held as a negative integer and must come back as the same
    // unsigned value.
    const uint64_t big = 0xF000000000000001ull;
    ASSERT_TRUE(store.insert_message(text_message(big, 7, 1000, "first")));
    // A second insert with the same id reports success but leaves the first row's text in place.
    EXPECT_TRUE(store.insert_message(text_message(big, 7, 1000, "second")));
    std::vector<ChatMessage> page = store.load_messages(7, 100, 0);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].id, big);
    EXPECT_EQ(std::get<TextPart>(page[0].parts[0]).text, "first");
}

TEST_F(ChatStoreTest, UnparsablePayloadGivesNoParts) {
    ASSERT_TRUE(store.insert_message(text_message(1, 7, 1000, "a")));
    ASSERT_TRUE(store.insert_message(text_message(2, 7, 1001, "b")));
    // '{}' parses but holds no parts, and 'not json' does not parse; either way the message still
    // loads, with an empty list of parts.
    exec("UPDATE messages SET payload_json = '{}' WHERE id = 1");
    exec("UPDATE messages SET payload_json = 'not json' WHERE id = 2");
    std::vector<ChatMessage> page = store.load_messages(7, 100, 0);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_TRUE(page[0].parts.empty());
    EXPECT_TRUE(page[1].parts.empty());
}

TEST_F(ChatStoreTest, UpsertKeepsPreviewTimeCreationAndDraft) {
    Conversation c = conversation(7, "Ann");
    ASSERT_TRUE(store.update_last_message(7, 5000, "hello"));
    ASSERT_TRUE(store.save_draft(7, "draft", 3));
    c.title = "Ann B";
    c.unread_count = 4;
    c.last_message_at_ms = 10;  // older than stored
    c.last_preview = "";
    c.created_at_ms = 1;
    c.draft_text = "other";
    // The upsert carries an older time, an empty preview, an earlier creation time and another
    // draft. Title and unread count are taken, but time 5000, preview "hello", creation 100 and
    // the saved draft stay.
    ASSERT_TRUE(store.upsert_conversation(c));
    std::vector<Conversation> list = store.load_conversations();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "Ann B");
    EXPECT_EQ(list[0].unread_count, 4);
    EXPECT_EQ(list[0].last_message_at_ms, 5000);
    EXPECT_EQ(list[0].last_preview, "hello");
    EXPECT_EQ(list[0].created_at_ms, 100);
    EXPECT_EQ(list[0].draft_text, "draft");
    EXPECT_EQ(store.load_draft(7).cursor_byte, 3);

    // A non-empty preview is taken even though the time it comes with, 10, is older than the
    // stored 5000.
    c.last_preview = "newer";
    ASSERT_TRUE(store.upsert_conversation(c));
    EXPECT_EQ(store.load_conversations()[0].last_preview, "newer");
    EXPECT_TRUE(store.set_unread(7, 0));
    EXPECT_EQ(store.load_conversations()[0].unread_count, 0);
    // A conversation with no row gives an empty draft.
    EXPECT_EQ(store.load_draft(12345).text, "");
}

TEST_F(ChatStoreTest, ConversationsListNewestFirstAndReopenKeepsThem) {
    ASSERT_TRUE(store.upsert_conversation(conversation(8, "Bob")));
    ASSERT_TRUE(store.update_last_message(8, 9000, "b"));
    ASSERT_TRUE(store.update_last_message(7, 4000, "a"));
    const std::string path = dir.file("sub/dir/chat.db");
    // While the store is closed, reads come back empty and writes return false.
    store.close();
    EXPECT_FALSE(store.is_open());
    EXPECT_TRUE(store.load_conversations().empty());
    EXPECT_FALSE(store.set_unread(7, 1));
    ASSERT_TRUE(store.open(path));
    // Opening again while open reports true but keeps the first database, which is why both
    // conversations are still listed.
    EXPECT_TRUE(store.open(dir.file("elsewhere.db")));  // keeps the first connection
    std::vector<Conversation> list = store.load_conversations();
    ASSERT_EQ(list.size(), 2u);
    // Ordered by last message time, newest first: 8 at 9000 before 7 at 4000, even though 7 was
    // updated later.
    EXPECT_EQ(list[0].id, 8u);
    EXPECT_EQ(list[1].id, 7u);
}

TEST(ChatStoreOpen, AFolderThatCannotBeMadeIsRefusedWithItsReason) {
    TempDir dir;
    // A plain file where a folder is needed makes creating the parent folders fail, and the reason
    // must name that path.
    const std::string plain = dir.write("plain", "x");
    ChatStore store;
    std::string why;
    EXPECT_FALSE(store.open(plain + "/murmel/chat.db", &why));
    EXPECT_FALSE(store.is_open());
    EXPECT_NE(why.find(plain), std::string::npos) << why;
}

TEST(ChatStorePath, FollowsTheSharedSwitchAndTheDataFolder) {
    TempDir dir;
    // db_path is built under the folder this variable names.
    ScopedEnv appdata("APPDATA", dir.path().c_str());
    {
        // "1yes" counts as on, while "0", an empty value and "yes1" below all count as off.
        ScopedEnv shared("KELVANE_CHAT_SHARED_DB", "1yes");
        EXPECT_EQ(ChatStore::db_path(5), dir.path() + "/kelvane/plugins/murmel/murmel.db");
    }
    for (const char* value : {"0", "", "yes1"}) {
        ScopedEnv shared("KELVANE_CHAT_SHARED_DB", value);
        // Per-node file names carry the id as an unsigned decimal, so the largest id appears in
        // full rather than as a negative number.
        EXPECT_EQ(ChatStore::db_path(0xFFFFFFFFFFFFFFFFull),
                  dir.path() + "/kelvane/plugins/murmel/murmel_18446744073709551615.db");
    }
    // With the switch unset, the default path must open, its folders included, and take the
    // schema.
    ScopedEnv shared("KELVANE_CHAT_SHARED_DB", nullptr);
    ChatStore store;
    ASSERT_TRUE(store.open(ChatStore::db_path(3)));
    EXPECT_TRUE(store.create_schema());
}

}  // namespace
}  // namespace kelvane::plugin::murmel
