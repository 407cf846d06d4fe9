// The first minute of two people who never chatted: alice answers the trust
// question and writes at once; bob answers a little later, in the same
// session. Trusted, her text shows at bob once and her card turns Delivered;
// blocked, bob never sees it and his database never holds it.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "murmel/e2e/e2e_fixture.h"
#include "murmel/e2e/sqlite_rows.h"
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
    ASSERT_NO_FATAL_FAILURE(only_alice_trusts());
    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;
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

}  // namespace
}  // namespace murmel_e2e
