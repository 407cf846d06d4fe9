// The first minute of two people who never chatted: alice answers the trust
// question and writes at once; bob answers a little later, in the same
// session. Trusted, her text shows at bob once and her card turns Delivered;
// blocked, bob never sees it and his database never holds it.
#include <gmock/gmock.h>

#include <chrono>
#include <string>
#include <vector>

#include "murmel/e2e/e2e_fixture.h"
#include "murmel/e2e/sqlite_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace murmel_e2e {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kFirstWords = "hi bob, it is alice";
constexpr const char* kSentMark = "\xE2\x80\xA2 Sent";

// A query of the messages that hold alice's text.
std::string of_her_text(const std::string& columns) {
    return "SELECT " + columns + " FROM messages WHERE payload_json LIKE '%" + kFirstWords + "%'";
}

struct AnswerCase {
    const char* name;
    const char* button;  // what bob clicks in the dialog that asks about alice
    const char* notice;  // what his log then says
    bool delivered;
};

class FirstContact : public TwoHosts, public testing::WithParamInterface<AnswerCase> {};

TEST_P(FirstContact, WhatAliceWroteBeforeBobAnsweredFollowsHisAnswer) {
    const AnswerCase& c = GetParam();
    DevhostPeer& a = start_alice();
    DevhostPeer& b = start_bob();
    ASSERT_TRUE(a.wait("bob is connected. Trust this peer only if")) << a.transcript();
    ASSERT_TRUE(b.wait("alice is connected. Trust this peer only if")) << b.transcript();
    ASSERT_TRUE(a.ok("click button:Trust")) << a.transcript();
    ASSERT_TRUE(a.wait_log("Trusted bob")) << a.transcript();
    ASSERT_TRUE(link_settled()) << a.transcript() << b.transcript();
    ASSERT_TRUE(a.select_conversation("bob")) << a.transcript();
    ASSERT_TRUE(a.send(kFirstWords));
    ASSERT_TRUE(a.wait(kSentMark)) << a.transcript();

    // Bob's side has it, and waits for his answer: nothing shows, nothing is
    // stored, nothing is acknowledged.
    ASSERT_TRUE(b.wait_log("holding frames of 0x")) << b.transcript();
    ASSERT_TRUE(b.select_conversation("alice")) << b.transcript();
    EXPECT_THAT(b.tree(), Not(HasSubstr(kFirstWords)));
    const std::string bob_db = chat_database(b.murmel_dir());
    EXPECT_EQ(sqlite_rows(bob_db, of_her_text("count(*)")), std::vector<std::string>{"0"});
    EXPECT_THAT(a.tree(), HasSubstr(kSentMark));

    ASSERT_TRUE(b.ok(std::string("click button:") + c.button)) << b.transcript();
    ASSERT_TRUE(b.wait_log(c.notice)) << b.transcript();
    if (c.delivered) {
        ASSERT_TRUE(b.wait(kFirstWords)) << b.transcript();
        std::string alice_tree;
        EXPECT_TRUE(kelvane::test_support::wait_until([&] {
            alice_tree = a.tree();
            return alice_tree.find(kFirstWords) != std::string::npos &&
                   alice_tree.find("Delivered") != std::string::npos && alice_tree.find(kSentMark) == std::string::npos;
        })) << alice_tree
            << a.transcript();
    } else {
        ASSERT_TRUE(b.wait_log("dropped 1 frame(s) held for 0x")) << b.transcript();
    }
    // Some more frames on both sides: a second copy or a late delivery would show.
    ASSERT_TRUE(a.ok("frames 120"));
    ASSERT_TRUE(b.ok("frames 120"));
    const std::string bob_tree = b.tree();
    // Widgets showing exactly the text: its card (the conversation row shows it too, as meta).
    EXPECT_EQ(count_of(bob_tree, std::string("\"") + kFirstWords + "\" style="), c.delivered ? 1 : 0) << bob_tree;
    if (!c.delivered) {
        EXPECT_THAT(a.tree(), Not(HasSubstr("Delivered")));
    }

    const std::string alice_db = chat_database(a.murmel_dir());
    stop(alice_);
    stop(bob_);
    EXPECT_EQ(sqlite_rows(bob_db, of_her_text("count(*)")), std::vector<std::string>{c.delivered ? "1" : "0"});
    EXPECT_EQ(sqlite_rows(alice_db, of_her_text("delivery_state")), std::vector<std::string>{c.delivered ? "2" : "1"});
}

INSTANTIATE_TEST_SUITE_P(Answers, FirstContact,
                         testing::Values(AnswerCase{"Trust", "Trust", "Trusted alice", true},
                                         AnswerCase{"Block", "Block", "Blocked alice", false}),
                         [](const testing::TestParamInfo<AnswerCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The texts and file names of the messages `sender_clause` picks, in the
// order the conversation shows them.
std::string in_shown_order(const std::string& sender_clause) {
    return "SELECT coalesce(json_extract(payload_json, '$[0].text'), json_extract(payload_json, '$[0].filename')) "
           "FROM messages WHERE " +
           sender_clause + " ORDER BY created_at_ms, id";
}

// Alice writes more than bob holds before he answers the trust question; his
// Trust ends the session to make it again. Each writes, and drops a file, in
// that gap: bob once his side has closed while alice stalls, alice once hers
// has closed while bob stalls. Everything arrives once, in the order written,
// and no card says Failed.
TEST_F(TwoHosts, WhatEitherWritesWhileTheSessionIsMadeAgainArrivesOnceInTheOrderWritten) {
    DevhostPeer& a = start_alice();
    DevhostPeer& b = start_bob();
    ASSERT_TRUE(a.wait("bob is connected. Trust this peer only if")) << a.transcript();
    ASSERT_TRUE(b.wait("alice is connected. Trust this peer only if")) << b.transcript();
    ASSERT_TRUE(a.ok("click button:Trust")) << a.transcript();
    ASSERT_TRUE(a.wait_log("Trusted bob")) << a.transcript();
    ASSERT_TRUE(link_settled()) << a.transcript() << b.transcript();
    ASSERT_TRUE(a.select_conversation("bob")) << a.transcript();
    std::vector<std::string> from_alice;
    for (int i = 1; i <= 200; ++i) {
        from_alice.push_back("before " + std::to_string(i));
        ASSERT_TRUE(a.send(from_alice.back())) << a.transcript();
    }
    ASSERT_TRUE(b.wait_log("reached their bound")) << b.transcript();

    // Bob's gap: alice stalls, so no new session can be made while he writes.
    ASSERT_TRUE(a.freeze());
    ASSERT_TRUE(b.ok("click button:Trust")) << b.transcript();
    ASSERT_TRUE(b.wait_log("ending the session with 0x")) << b.transcript();
    ASSERT_TRUE(b.select_conversation("alice")) << b.transcript();
    std::vector<std::string> from_bob{"hi alice, got it", "bob.txt"};
    ASSERT_TRUE(b.send(from_bob[0])) << b.transcript();
    ASSERT_TRUE(b.ok("drop 0 " + quoted(dir_.write("bob.txt", "from bob")))) << b.transcript();

    // Alice's gap: bob stalls once she has read his goodbye.
    ASSERT_TRUE(b.freeze());
    ASSERT_TRUE(a.thaw());
    ASSERT_TRUE(a.wait_log("Lost connection to bob")) << a.transcript();
    for (const char* text : {"alice in the gap 1", "alice in the gap 2"}) {
        from_alice.push_back(text);
        ASSERT_TRUE(a.send(text)) << a.transcript();
    }
    from_alice.push_back("alice.txt");
    ASSERT_TRUE(a.ok("drop 0 " + quoted(dir_.write("alice.txt", "from alice")))) << a.transcript();
    ASSERT_TRUE(b.thaw());

    ASSERT_TRUE(link_settled()) << a.transcript() << b.transcript();
    from_alice.push_back("alice after");
    ASSERT_TRUE(a.send(from_alice.back())) << a.transcript();
    from_bob.push_back("bob after");
    ASSERT_TRUE(b.send(from_bob.back())) << b.transcript();
    const std::string alice_db = chat_database(a.murmel_dir());
    const std::string bob_db = chat_database(b.murmel_dir());
    // Every card Delivered, on both sides, and both files there.
    const std::string not_delivered = "SELECT count(*) FROM messages WHERE delivery_state != 2";
    const std::vector<std::string> none{"0"};
    EXPECT_TRUE(kelvane::test_support::wait_until(
        [&] {
            return sqlite_rows(alice_db, not_delivered) == none && sqlite_rows(bob_db, not_delivered) == none &&
                   kelvane::test_support::read_file(b.downloads() + "/alice.txt") == "from alice" &&
                   kelvane::test_support::read_file(a.downloads() + "/bob.txt") == "from bob";
        },
        std::chrono::seconds(120)))
        << sqlite_rows(alice_db, not_delivered)[0] << " " << sqlite_rows(bob_db, not_delivered)[0] << a.transcript()
        << b.transcript();
    stop(alice_);
    stop(bob_);
    // A peer's message is in the conversation named after the peer.
    EXPECT_EQ(sqlite_rows(bob_db, in_shown_order("sender_node_id = conversation_id")), from_alice);
    EXPECT_EQ(sqlite_rows(alice_db, in_shown_order("sender_node_id = conversation_id")), from_bob);
    EXPECT_EQ(sqlite_rows(alice_db, "SELECT count(*) FROM messages WHERE delivery_state = 3"), none);
    EXPECT_EQ(sqlite_rows(bob_db, "SELECT count(*) FROM messages WHERE delivery_state = 3"), none);
}

}  // namespace
}  // namespace murmel_e2e
