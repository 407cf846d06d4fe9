// The answers for files received whole, kept on a real SQLite file: which go
// again to a peer, within their bounds, also after the database is opened again.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "murmel/store/file_receipts.h"
#include "tests/support/temp_dir.h"

namespace {

using kelvane::plugin::murmel::FileReceipts;

constexpr uint64_t kAlice = 11;
constexpr uint64_t kCarol = 12;
constexpr int64_t kNow = 1'800'000'000'000;

class FileReceiptsTest : public testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override { close(); }
    void open() {
        ASSERT_EQ(sqlite3_open(dir.file("chat.db").c_str(), &db), SQLITE_OK);
        ASSERT_TRUE(receipts.open(db));
    }
    void close() {
        receipts.close();
        sqlite3_close(db);
        db = nullptr;
    }

    kelvane::test_support::TempDir dir{"murmel-receipts"};
    sqlite3* db = nullptr;
    FileReceipts receipts;
};

TEST_F(FileReceiptsTest, EachPeerGetsItsNewestWithinTheBoundsAlsoAfterAReopen) {
    const size_t noted = FileReceipts::kPerPeer + 3;
    for (uint64_t i = 1; i <= noted; ++i) ASSERT_TRUE(receipts.note(100 + i, kAlice, kNow + static_cast<int64_t>(i)));
    // An id as large as random ids are keeps its bits.
    const uint64_t large = UINT64_MAX - 5;
    ASSERT_TRUE(receipts.note(large, kCarol, kNow));

    close();
    open();
    std::vector<uint64_t> newest;
    for (uint64_t i = noted; i > noted - FileReceipts::kPerPeer; --i) newest.push_back(100 + i);
    EXPECT_EQ(receipts.recent(kAlice, kNow + 10), newest);
    EXPECT_EQ(receipts.recent(kCarol, kNow), std::vector<uint64_t>{large});
    EXPECT_TRUE(receipts.recent(999, kNow).empty());

    // Past the time bound nothing goes again, and a later note clears it away.
    EXPECT_TRUE(receipts.recent(kCarol, kNow + FileReceipts::kKeptMs + 1).empty());
    ASSERT_TRUE(receipts.note(7, kAlice, kNow + FileReceipts::kKeptMs + 100));
    EXPECT_TRUE(receipts.recent(kCarol, kNow).empty());
    EXPECT_EQ(receipts.recent(kAlice, kNow + FileReceipts::kKeptMs + 100), std::vector<uint64_t>{7});
}

}  // namespace
