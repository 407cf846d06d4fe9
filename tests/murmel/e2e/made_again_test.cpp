// Alice writes more than bob holds before he answers the trust question; his
// Trust ends the session to make it again at once. What either writes, and
// the files they drop, while it is made again arrives once, in the order
// written, on the one new session, also while the other host stalls.
#include <gmock/gmock.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "murmel/e2e/e2e_fixture.h"
#include "murmel/e2e/sqlite_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace murmel_e2e {
namespace {

using kelvane::test_support::read_file;
using kelvane::test_support::wait_until;

constexpr int kWritten = 200;
// What bob holds of it; the rest goes again on the new session.
constexpr int kHeld = 128;

const std::vector<std::string> kNone{"0"};

// The texts and file names of the messages `sender_clause` picks, in the
// order the conversation shows them.
std::string in_shown_order(const std::string& sender_clause) {
    return "SELECT coalesce(json_extract(payload_json, '$[0].text'), json_extract(payload_json, '$[0].filename')) "
           "FROM messages WHERE " +
           sender_clause + " ORDER BY created_at_ms, id";
}

// A peer's message is in the conversation named after the peer.
const char* const kFromThePeer = "sender_node_id = conversation_id";

std::string count_where(const std::string& clause) {
    return "SELECT count(*) FROM messages WHERE " + clause;
}

// The messages a host sent again, by its log.
int resent(const std::string& log) {
    static const std::regex line(R"(\] resent (\d+) unacknowledged message)");
    int sum = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        sum += std::stoi((*it)[1]);
    return sum;
}

class MadeAgain : public TwoHosts {
protected:
    // Both started; alice trusts bob and writes "before 1" to "before 200",
    // of which bob, who has not answered, holds what his bound lets him.
    void write_past_bobs_bound() {
        ASSERT_NO_FATAL_FAILURE(only_alice_trusts());
        DevhostPeer& a = *alice_;
        DevhostPeer& b = *bob_;
        for (int i = 1; i <= kWritten; ++i) {
            from_alice_.push_back("before " + std::to_string(i));
            ASSERT_TRUE(a.send(from_alice_.back())) << a.transcript();
        }
        ASSERT_TRUE(b.wait_log("reached their bound")) << b.transcript();
        ASSERT_TRUE(b.select_conversation("alice")) << b.transcript();
    }

    // Each writes one more once the link settled, and every card of both
    // turns Delivered.
    void write_after_and_wait() {
        DevhostPeer& a = *alice_;
        DevhostPeer& b = *bob_;
        ASSERT_TRUE(link_settled()) << a.transcript() << b.transcript();
        from_alice_.push_back("alice after");
        ASSERT_TRUE(a.send(from_alice_.back())) << a.transcript();
        from_bob_.push_back("bob after");
        ASSERT_TRUE(b.send(from_bob_.back())) << b.transcript();
        alice_db_ = chat_database(a.murmel_dir());
        bob_db_ = chat_database(b.murmel_dir());
        const std::string waiting = count_where("delivery_state NOT IN (2, 3)");
        EXPECT_TRUE(wait_until(
            [&] {
                return sqlite_rows(alice_db_, waiting) == kNone && sqlite_rows(bob_db_, waiting) == kNone &&
                       sqlite_rows(bob_db_, count_where("delivery_state = 3")) == kNone;
            },
            std::chrono::seconds(120)))
            << sqlite_rows(alice_db_, waiting)[0] << " " << sqlite_rows(bob_db_, waiting)[0] << a.transcript()
            << b.transcript();
    }

    // Once both quit: each shows the other's messages once, in the order written.
    void expect_each_shows_the_others() {
        EXPECT_EQ(sqlite_rows(bob_db_, in_shown_order(kFromThePeer)), from_alice_);
        EXPECT_EQ(sqlite_rows(alice_db_, in_shown_order(kFromThePeer)), from_bob_);
        EXPECT_EQ(sqlite_rows(alice_db_, count_where("delivery_state = 3")), kNone);
    }

    std::vector<std::string> from_alice_;
    std::vector<std::string> from_bob_;
    std::string alice_db_;
    std::string bob_db_;
};

// Each writes, and drops a file, in the gap: bob once his side has closed
// while alice stalls, then, alice woken at once, alice once hers has closed
// while bob stalls. Everything arrives once, in the order written, and no
// card says Failed. (How long a stall may last, past discovery's expiry and
// past the ten seconds the other waits, is for the transports' own tests,
// whose clock is the test's.)
TEST_F(MadeAgain, WhatEitherWritesWhileTheOtherStallsInTheGapArrivesOnceInOrder) {
    write_past_bobs_bound();
    if (HasFatalFailure()) return;
    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;

    // Bob's gap: alice stalls, so no new session can be made while he writes.
    ASSERT_TRUE(a.freeze());
    ASSERT_TRUE(b.ok("click button:Trust")) << b.transcript();
    ASSERT_TRUE(b.wait_log("ending the session with 0x")) << b.transcript();
    from_bob_ = {"hi alice, got it", "bob.txt"};
    ASSERT_TRUE(b.send(from_bob_[0])) << b.transcript();
    ASSERT_TRUE(b.ok("drop 0 " + quoted(dir_.write("bob.txt", "from bob")))) << b.transcript();

    // Alice's gap: bob stalls once she has read his goodbye.
    ASSERT_TRUE(b.freeze());
    ASSERT_TRUE(a.thaw());
    ASSERT_TRUE(a.wait_log("Lost connection to bob")) << a.transcript();
    for (const char* text : {"alice in the gap 1", "alice in the gap 2"}) {
        from_alice_.push_back(text);
        ASSERT_TRUE(a.send(text)) << a.transcript();
    }
    from_alice_.push_back("alice.txt");
    ASSERT_TRUE(a.ok("drop 0 " + quoted(dir_.write("alice.txt", "from alice")))) << a.transcript();
    ASSERT_TRUE(b.thaw());

    write_after_and_wait();
    EXPECT_TRUE(wait_until([&] {
        return read_file(b.downloads() + "/alice.txt") == "from alice" &&
               read_file(a.downloads() + "/bob.txt") == "from bob";
    })) << a.transcript()
        << b.transcript();
    stop(alice_);
    stop(bob_);
    expect_each_shows_the_others();
    EXPECT_EQ(sqlite_rows(bob_db_, count_where("delivery_state = 3")), kNone);
}

// Both write while bob's Trust makes the session again, neither stalling:
// one new session. Each host shows one "Lost connection" and one
// "Connected" for it, neither resolves a second connection, and what goes
// again is at most what bob dropped and what was written since his answer.
TEST_F(MadeAgain, BothWritingWhileItIsMadeAgainMakeOneNewSessionAndNothingGoesTwice) {
    write_past_bobs_bound();
    if (HasFatalFailure()) return;
    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;
    const std::string alice_log = a.log();
    const std::string bob_log = b.log();

    constexpr int kEach = 10;
    ASSERT_TRUE(b.ok("click button:Trust")) << b.transcript();
    for (int i = 1; i <= kEach; ++i) {
        from_alice_.push_back("alice " + std::to_string(i));
        ASSERT_TRUE(a.send(from_alice_.back())) << a.transcript();
        from_bob_.push_back("bob " + std::to_string(i));
        ASSERT_TRUE(b.send(from_bob_.back())) << b.transcript();
    }
    ASSERT_TRUE(b.wait_log("ending the session with 0x")) << b.transcript();
    write_after_and_wait();
    // More frames on both: a second connection would have shown by now.
    ASSERT_TRUE(a.ok("frames 120"));
    ASSERT_TRUE(b.ok("frames 120"));
    const std::string alice_after = a.log();
    const std::string bob_after = b.log();
    for (const auto& [before, after, peer] :
         {std::tuple{alice_log, alice_after, "bob"}, std::tuple{bob_log, bob_after, "alice"}}) {
        SCOPED_TRACE(peer);
        EXPECT_EQ(count_of(after, std::string("Lost connection to ") + peer + "."),
                  count_of(before, std::string("Lost connection to ") + peer + ".") + 1);
        EXPECT_EQ(count_of(after, std::string("Connected to ") + peer + "."),
                  count_of(before, std::string("Connected to ") + peer + ".") + 1);
        EXPECT_EQ(count_of(after, "duplicate_resolved"), count_of(before, "duplicate_resolved"));
    }
    EXPECT_LE(resent(alice_after) - resent(alice_log), kWritten - kHeld + kEach + 1);
    EXPECT_LE(resent(bob_after) - resent(bob_log), kEach + 1);
    stop(alice_);
    stop(bob_);
    expect_each_shows_the_others();
}

}  // namespace
}  // namespace murmel_e2e
