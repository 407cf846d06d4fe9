// Bob's host killed outright right after it acknowledged a burst of 100
// messages: what it acknowledged was already in its database, and the
// databases open cleanly afterwards.
#include <gmock/gmock.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "murmel/e2e/e2e_fixture.h"
#include "murmel/e2e/sqlite_rows.h"

namespace murmel_e2e {
namespace {

using testing::HasSubstr;

constexpr int kBurst = 100;

TEST_F(TwoHosts, AcknowledgedMessagesSurviveAKill) {
    start_alice();
    start_bob();
    trust_each_other();
    if (HasFatalFailure()) return;
    DevhostPeer& a = *alice_;
    ASSERT_TRUE(a.select_conversation("bob")) << a.transcript();
    for (int i = 1; i <= kBurst; ++i) ASSERT_TRUE(a.send("burst " + std::to_string(i))) << a.transcript();

    // Alice's cards turn Delivered as bob's acknowledgements come back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int delivered = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        delivered = count_of(a.tree(), "Delivered");
        if (delivered >= kBurst) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(delivered, kBurst) << a.transcript();
    bob_->kill();

    const std::string db = chat_database(bob_->murmel_dir());
    ASSERT_FALSE(db.empty());
    EXPECT_EQ(sqlite_rows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(sqlite_rows(bob_->murmel_dir() + "/peer_security.db", "PRAGMA integrity_check"),
              std::vector<std::string>{"ok"});
    const auto burst = sqlite_rows(db, "SELECT count(*) FROM messages WHERE payload_json LIKE '%\"burst %'");
    EXPECT_EQ(burst, std::vector<std::string>{std::to_string(kBurst)});

    // And bob's murmel shows them all on restart.
    DevhostPeer& b = start_bob();
    ASSERT_TRUE(b.select_conversation("alice")) << b.transcript();
    const std::string tree = b.tree();
    EXPECT_THAT(tree, HasSubstr("\"burst 1\""));
    EXPECT_THAT(tree, HasSubstr("\"burst 100\""));
    EXPECT_EQ(count_of(tree, "text_block"), kBurst) << "one card each, and nothing else";
    EXPECT_EQ(count_of(tree, "\"burst "), kBurst + 1) << "the cards and the conversation's last line";
    stop(alice_);
    stop(bob_);
}

}  // namespace
}  // namespace murmel_e2e
