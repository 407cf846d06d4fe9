// The chat store finds a file's message by the file's id through its index of
// attachments, however long the conversation; a database of the earlier
// release, which has no such index, gains it when opened, with every message
// kept as it was; and the messages that release stores into a database that
// has the index are indexed at the next open, which reads only those.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "murmel/app/chat_store.h"
#include "tests/murmel/support/earlier_releases.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::murmel {
namespace {

using kelvane::test_support::TempDir;

constexpr uint64_t kOwn = 42;
constexpr uint64_t kBob = 7;
constexpr uint64_t kCarol = 8;
// Past the sign bit: stored as the negative number with the same bits.
constexpr uint64_t kUpload = 0xF00D000000000001ull;
constexpr uint64_t kOther = 0x0000000000001234ull;

ChatMessage message(uint64_t id, uint64_t conversation, uint64_t sender, int64_t at) {
    ChatMessage m;
    m.id = id;
    m.conversation_id = conversation;
    m.sender_node_id = sender;
    m.sender_name = "x";
    m.created_at_ms = at;
    m.delivery_state = kDeliverySent;
    return m;
}

ChatMessage text(uint64_t id, uint64_t conversation, uint64_t sender, int64_t at) {
    ChatMessage m = message(id, conversation, sender, at);
    // Digits of the upload's id in the text, as any text may hold them.
    m.parts.emplace_back(TextPart{"note " + std::to_string(kUpload) + " #" + std::to_string(id)});
    return m;
}

ChatMessage file(uint64_t id, uint64_t conversation, uint64_t sender, std::vector<uint64_t> blobs) {
    ChatMessage m = message(id, conversation, sender, 1'000'000 + static_cast<int64_t>(id));
    for (uint64_t blob : blobs) m.parts.emplace_back(FilePart{Attachment{blob, "text/plain", 5, 0, 0, 0, 0, "f.txt"}});
    return m;
}

int count_steps(void* steps) {
    ++*static_cast<uint64_t*>(steps);
    return 0;
}

// The virtual machine steps SQLite takes for `run` on the store's connection:
// what a look-up reads, whatever the machine's speed.
template <typename Run>
uint64_t steps_of(ChatStore& store, Run run) {
    uint64_t steps = 0;
    sqlite3_progress_handler(store.connection(), 1, count_steps, &steps);
    run();
    sqlite3_progress_handler(store.connection(), 0, nullptr, nullptr);
    return steps;
}

std::vector<std::string> all_rows(const std::string& path) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return rows;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM messages ORDER BY id", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            const unsigned char* value = sqlite3_column_text(s, i);
            row += std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "NULL") + "|";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

using murmel_test::kAsReleaseWithIndexOnly;
using murmel_test::kAsReleaseWithoutIndex;
using murmel_test::run_sql;
using murmel_test::store_as_release_without_index;

class ChatStoreAttachments : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.open(path));
        ASSERT_TRUE(store.create_schema());
        for (uint64_t peer : {kBob, kCarol}) {
            Conversation c;
            c.id = peer;
            c.remote_node_id = peer;
            c.title = "peer";
            ASSERT_TRUE(store.upsert_conversation(c));
        }
    }
    void insert_all(const std::vector<ChatMessage>& messages) {
        ASSERT_EQ(sqlite3_exec(store.connection(), "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const ChatMessage& m : messages) ASSERT_TRUE(store.insert_message(m));
        ASSERT_EQ(sqlite3_exec(store.connection(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }

    TempDir dir;
    std::string path = dir.file("chat.db");
    ChatStore store;
};

// Against 5,000 messages of one conversation, a look-up takes as few steps as
// against an empty one: it reads the index, not the conversation. Only the
// sender's message in that conversation counts.
TEST_F(ChatStoreAttachments, AFilesMessageIsFoundByKeyWhateverTheConversationHolds) {
    insert_all({file(1, kBob, kOwn, {kUpload})});
    const uint64_t alone = steps_of(store, [&] { EXPECT_EQ(store.message_with_blob(kOwn, kBob, kUpload), 1u); });
    std::vector<ChatMessage> long_talk;
    for (uint64_t id = 100; id < 5100; ++id) long_talk.push_back(text(id, kCarol, id % 2 == 0 ? kOwn : kCarol, 5));
    long_talk.push_back(file(2, kCarol, kCarol, {kUpload}));
    for (uint64_t id = 6000; id < 11000; ++id) long_talk.push_back(text(id, kBob, kOwn, 6));
    insert_all(long_talk);

    struct Case {
        const char* name;
        uint64_t sender;
        uint64_t conversation;
        uint64_t blob;
        uint64_t found;
    };
    const Case cases[] = {
        {"its message", kOwn, kBob, kUpload, 1},
        {"named by another peer", kOwn, kCarol, kUpload, 0},
        {"the peer's own message naming it", kCarol, kCarol, kUpload, 2},
        {"an unknown id", kOwn, kCarol, kOther, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t found = 0;
        const uint64_t steps =
            steps_of(store, [&] { found = store.message_with_blob(c.sender, c.conversation, c.blob); });
        EXPECT_EQ(found, c.found);
        EXPECT_LE(steps, 2 * alone + 20);
    }
}

// The earlier release's database: the same tables, no index of attachments.
// Opened, it gains the index, filled from its messages (those with two files
// under each), and keeps every row as it was.
TEST_F(ChatStoreAttachments, ADatabaseOfTheEarlierReleaseGainsTheIndexWithoutLoss) {
    insert_all({text(10, kBob, kOwn, 1), file(11, kBob, kOwn, {kUpload}), file(12, kCarol, kCarol, {kOther, 77}),
                text(13, kCarol, kCarol, 2)});
    store.close();
    ASSERT_EQ(run_sql(path, kAsReleaseWithoutIndex), "");
    const std::vector<std::string> before = all_rows(path);
    ASSERT_EQ(before.size(), 4u);

    ASSERT_TRUE(store.open(path));
    ASSERT_TRUE(store.create_schema());
    EXPECT_EQ(store.message_with_blob(kOwn, kBob, kUpload), 11u);
    EXPECT_EQ(store.message_with_blob(kCarol, kCarol, kOther), 12u);
    EXPECT_EQ(store.message_with_blob(kCarol, kCarol, 77), 12u);
    EXPECT_EQ(store.message_with_blob(kOwn, kBob, 77), 0u);
    EXPECT_EQ(all_rows(path), before);
    // Opened again, it is filled once: nothing is added twice.
    store.close();
    ASSERT_TRUE(store.open(path));
    ASSERT_TRUE(store.create_schema());
    uint64_t indexed = 0;
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store.connection(), "SELECT count(*) FROM message_blobs", -1, &s, nullptr), SQLITE_OK);
    if (sqlite3_step(s) == SQLITE_ROW) indexed = static_cast<uint64_t>(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    EXPECT_EQ(indexed, 3u);
    // And what is stored from now on is indexed as it is stored.
    ASSERT_TRUE(store.insert_message(file(14, kBob, kOwn, {kOther})));
    EXPECT_EQ(store.message_with_blob(kOwn, kBob, kOther), 14u);
}

// The earlier release stores messages into a database that has the index
// (opened by it after this release, or after the release that made the
// index): they are indexed at the next open, whatever was indexed before,
// and stay found after the releases take turns again.
TEST_F(ChatStoreAttachments, MessagesTheEarlierReleaseStoresAreIndexedAtTheNextOpen) {
    struct Case {
        const char* name;
        const char* made_by;  // what the database was left as before the earlier release ran; null: this release
    };
    const Case cases[] = {
        {"after this release", nullptr},
        {"after the release that made the index", kAsReleaseWithIndexOnly},
    };
    uint64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t own_file = ++id;
        ASSERT_TRUE(store.insert_message(file(own_file, kBob, kOwn, {kOther + own_file})));
        store.close();
        if (c.made_by != nullptr) {
            ASSERT_EQ(run_sql(path, c.made_by), "");
        }

        // The earlier release runs: it stores a file given up to bob, one
        // with two files from carol, and a text, none of them indexed.
        const uint64_t given_up = ++id;
        const uint64_t two_files = ++id;
        ASSERT_EQ(store_as_release_without_index(path, file(given_up, kBob, kOwn, {kUpload + given_up})), "");
        ASSERT_EQ(store_as_release_without_index(
                      path, file(two_files, kCarol, kCarol, {kUpload + two_files, 77 + two_files})),
                  "");
        ASSERT_EQ(store_as_release_without_index(path, text(++id, kBob, kOwn, 3)), "");
        const std::vector<std::string> before = all_rows(path);

        ASSERT_TRUE(store.open(path));
        ASSERT_TRUE(store.create_schema());
        EXPECT_EQ(store.message_with_blob(kOwn, kBob, kUpload + given_up), given_up);
        EXPECT_EQ(store.message_with_blob(kCarol, kCarol, kUpload + two_files), two_files);
        EXPECT_EQ(store.message_with_blob(kCarol, kCarol, 77 + two_files), two_files);
        EXPECT_EQ(store.message_with_blob(kOwn, kBob, kOther + own_file), own_file);
        EXPECT_EQ(store.message_with_blob(kOwn, kCarol, kUpload + given_up), 0u);
        EXPECT_EQ(all_rows(path), before);
    }
    // Every noted row was indexed: the next open has none left to read.
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store.connection(), "SELECT count(*) FROM unindexed_messages", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(s, 0), 0);
    sqlite3_finalize(s);
}

// An open reads the rows stored since the last one, not the history: with
// 5,000 messages (500 of them files) it takes as few steps as with none,
// whether it has rows the earlier release stored to index or none.
TEST_F(ChatStoreAttachments, AnOpenReadsOnlyWhatWasStoredSinceTheLast) {
    auto open_steps = [&](const std::string& at, int from_earlier_release) {
        ChatStore reopened;
        EXPECT_TRUE(reopened.open(at));
        EXPECT_TRUE(reopened.create_schema());
        for (int i = 0; i < from_earlier_release; ++i) {
            const uint64_t id = 900000 + static_cast<uint64_t>(i);
            EXPECT_EQ(store_as_release_without_index(at, file(id, kBob, kOwn, {id})), "");
        }
        reopened.close();
        EXPECT_TRUE(reopened.open(at));
        uint64_t steps = steps_of(reopened, [&] { EXPECT_TRUE(reopened.create_schema()); });
        EXPECT_EQ(reopened.message_with_blob(kOwn, kBob, 900000), from_earlier_release > 0 ? 900000u : 0u);
        return steps;
    };
    std::vector<ChatMessage> history;
    for (uint64_t id = 1000; id < 6000; ++id) {
        history.push_back(id % 10 == 0 ? file(id, kCarol, kOwn, {id}) : text(id, kCarol, kCarol, 5));
    }
    insert_all(history);
    store.close();
    TempDir empty_dir;
    const std::string empty = empty_dir.file("empty.db");
    for (int stored_since : {0, 3}) {
        SCOPED_TRACE(stored_since);
        const uint64_t without_history = open_steps(empty, stored_since);
        const uint64_t with_history = open_steps(path, stored_since);
        EXPECT_LE(with_history, 2 * without_history + 100);
    }
}

}  // namespace
}  // namespace kelvane::plugin::murmel
