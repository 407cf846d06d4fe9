// A message alice's database still holds as Sent, never acknowledged by bob:
// when both hosts start again it goes again, bob shows it once (also when he
// had stored it already and only his acknowledgement was lost), and alice's
// card turns Delivered.
#include <gmock/gmock.h>

#include <sstream>
#include <string>

#include "murmel/e2e/e2e_fixture.h"
#include "murmel/e2e/sqlite_rows.h"
#include "tests/murmel/support/earlier_releases.h"
#include "tests/support/wait_until.h"

namespace murmel_e2e {
namespace {

constexpr const char* kText = "written while bob was away";
constexpr const char* kId = "4242";

// The message cards of a panel tree that show `text`.
int cards_with(const std::string& tree, const std::string& text) {
    int n = 0;
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("text_block #") != std::string::npos && line.find('"' + text + '"') != std::string::npos) ++n;
    }
    return n;
}

// A copy of the message "first" under another id, text and delivery state.
std::string copy_of_first(int state) {
    return std::string("INSERT INTO messages SELECT ") + kId +
           ", conversation_id, sender_node_id, sender_name, created_at_ms + 1, kind, " + std::to_string(state) +
           ", replace(payload_json, '\"first\"', '\"" + kText +
           "\"') FROM messages WHERE payload_json LIKE '%\"first\"%'";
}

struct StoredCase {
    const char* name;
    bool bob_stored_it;  // bob took it and only his acknowledgement was lost
};

class StoredUnacknowledged : public TwoHosts, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredUnacknowledged, GoesAgainWhenBothStartAgainAndIsShownOnce) {
    start_chatting();
    if (HasFatalFailure()) return;
    {
        DevhostPeer& a = *alice_;
        DevhostPeer& b = *bob_;
        ASSERT_TRUE(a.send("first"));
        ASSERT_TRUE(b.wait("first")) << b.transcript();
        ASSERT_TRUE(a.wait("Delivered")) << a.transcript();
    }
    stop(alice_);
    stop(bob_);

    const std::string alice_db = chat_database(alice_->murmel_dir());
    const std::string bob_db = chat_database(bob_->murmel_dir());
    ASSERT_EQ(murmel_test::run_sql(alice_db, copy_of_first(1)), "");
    if (GetParam().bob_stored_it) {
        ASSERT_EQ(murmel_test::run_sql(bob_db, copy_of_first(2)), "");
    }

    DevhostPeer& a = start_alice();
    DevhostPeer& b = start_bob();
    ASSERT_TRUE(a.select_conversation("bob")) << a.transcript();
    ASSERT_TRUE(b.select_conversation("alice")) << b.transcript();
    // Bob acknowledges before he shows a message, so once alice's card says
    // Delivered bob has handled the message that went again.
    std::string alice_tree;
    EXPECT_TRUE(kelvane::test_support::wait_until([&] {
        alice_tree = a.tree();
        return alice_tree.find(kText) != std::string::npos && alice_tree.find("\xE2\x80\xA2 Sent") == std::string::npos;
    })) << alice_tree
        << a.transcript();
    ASSERT_TRUE(b.wait(kText)) << b.transcript();
    const std::string bob_tree = b.tree();
    EXPECT_EQ(cards_with(bob_tree, kText), 1) << bob_tree;

    stop(alice_);
    stop(bob_);
    EXPECT_EQ(sqlite_rows(alice_db, std::string("SELECT delivery_state FROM messages WHERE id = ") + kId),
              std::vector<std::string>{"2"});
    EXPECT_EQ(sqlite_rows(bob_db, std::string("SELECT count(*) FROM messages WHERE id = ") + kId),
              std::vector<std::string>{"1"});
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredUnacknowledged,
                         testing::Values(StoredCase{"BobNeverGotIt", false},
                                         StoredCase{"BobsAcknowledgementWasLost", true}),
                         [](const testing::TestParamInfo<StoredCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace murmel_e2e
