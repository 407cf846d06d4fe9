// The list of messages that wait for their peer's acknowledgement: the order
// they go in, the window of a new session, who may acknowledge, the bound and
// which peer gives way at it, and that no peer is remembered for nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "murmel/transport/delivery/unacknowledged_messages.h"

namespace {

using kelvane::plugin::murmel::UnacknowledgedMessages;

std::vector<std::string> sent_by(UnacknowledgedMessages& list, uint64_t peer, size_t limit) {
    std::vector<std::string> sent;
    list.send_waiting(peer, limit, [&](const std::string& payload) {
        sent.push_back(payload);
        return true;
    });
    return sent;
}

std::vector<std::string> names(int from, int to) {
    std::vector<std::string> list;
    for (int i = from; i <= to; ++i) list.push_back("m" + std::to_string(i));
    return list;
}

// Message n of a test is written at 1000 + n, payload "m<n>".
uint64_t keep(UnacknowledgedMessages& list, uint64_t peer, int n, bool sent_now = false) {
    return list.add(peer, static_cast<uint64_t>(n), 1000 + n, "m" + std::to_string(n), sent_now);
}

TEST(UnacknowledgedMessages, ANewSessionTakesEachWaitingMessageOnceOldestFirstWithinItsWindow) {
    UnacknowledgedMessages list;
    for (int n = 1; n <= 70; ++n) keep(list, 7, n);
    list.add(8, 100, 1, "another peer's", false);
    list.begin_session(7);
    EXPECT_EQ(sent_by(list, 7, UnacknowledgedMessages::kResendWindow), names(1, 64));
    EXPECT_TRUE(list.has_waiting(7));
    // What the window held back goes as acknowledgements make room.
    EXPECT_EQ(sent_by(list, 7, 100), names(65, 70));
    EXPECT_FALSE(list.has_waiting(7));
    EXPECT_TRUE(sent_by(list, 7, 100).empty()) << "each goes once per session";
    list.begin_session(7);
    EXPECT_EQ(sent_by(list, 7, 100), names(1, 70));
    EXPECT_EQ(list.waiting_for(8), 1u);
}

// However and whenever they were handed over, a peer's messages go in the
// order they were written: a backlog handed back after newer messages goes
// before them, and messages of one millisecond go in the order handed over
// (the order written, or the chat store's order of a backlog).
TEST(UnacknowledgedMessages, MessagesGoInTheOrderTheyWereWrittenWhateverTheOrderTheyWereKept) {
    struct Kept {
        uint64_t id;
        int64_t written_at;
    };
    struct Case {
        const char* name;
        std::vector<Kept> kept;  // in the order handed over
        std::vector<uint64_t> expected;
    };
    const Case cases[] = {
        {"handed over in order", {{1, 10}, {2, 20}, {3, 30}}, {1, 2, 3}},
        {"a backlog handed back after a newer message", {{9, 500}, {1, 10}, {2, 20}}, {1, 2, 9}},
        {"one millisecond", {{5, 10}, {8, 10}, {3, 10}}, {5, 8, 3}},
        {"one millisecond and a backlog", {{5, 10}, {8, 10}, {1, 2}, {3, 10}}, {1, 5, 8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnacknowledgedMessages list;
        for (const Kept& k : c.kept) list.add(7, k.id, k.written_at, std::to_string(k.id), false);
        list.begin_session(7);
        std::vector<std::string> expected;
        for (uint64_t id : c.expected) expected.push_back(std::to_string(id));
        EXPECT_EQ(sent_by(list, 7, 100), expected);
    }
}

TEST(UnacknowledgedMessages, WhatWentOnTheCurrentSessionWaitsForTheNext) {
    UnacknowledgedMessages list;
    list.begin_session(7);
    keep(list, 7, 1, true);
    keep(list, 7, 2);
    // Handed back again while kept: it stays as it went.
    keep(list, 7, 1);
    EXPECT_EQ(sent_by(list, 7, 10), names(2, 2));
    list.begin_session(7);
    EXPECT_EQ(sent_by(list, 7, 10), names(1, 2));
}

TEST(UnacknowledgedMessages, OnlyThePeerItWentToAcknowledgesItAndOnlyOnce) {
    using Acknowledged = UnacknowledgedMessages::Acknowledged;
    UnacknowledgedMessages list;
    keep(list, 7, 1);
    EXPECT_EQ(list.acknowledge(8, 1), Acknowledged::other_peer);
    EXPECT_EQ(list.acknowledge(7, 2), Acknowledged::not_kept);
    EXPECT_EQ(list.acknowledge(7, 1), Acknowledged::taken);
    EXPECT_EQ(list.acknowledge(7, 1), Acknowledged::not_kept);
    EXPECT_EQ(list.size(), 0u);
}

TEST(UnacknowledgedMessages, ARefusedSendEndsThePassAndWhatItHeldWaits) {
    UnacknowledgedMessages list;
    for (int n = 1; n <= 3; ++n) keep(list, 7, n);
    list.begin_session(7);
    int offered = 0;
    EXPECT_EQ(list.send_waiting(7, 10, [&](const std::string&) { return ++offered == 1; }), 1u);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(sent_by(list, 7, 10), names(2, 3));
}

// Past the bound the peer that holds the most forgets its oldest, so that one
// peer's long backlog never pushes out what another peer is owed.
TEST(UnacknowledgedMessages, PastItsBoundThePeerHoldingTheMostForgetsItsOldest) {
    const int bound = static_cast<int>(UnacknowledgedMessages::kMaxMessages);
    struct Case {
        const char* name;
        int others;               // messages of peer 8, kept first (the oldest of all)
        uint64_t forgotten_peer;  // whose message makes room
    };
    const Case cases[] = {
        {"one peer", 0, 7},
        {"a long backlog and a short one", 10, 7},
        {"the other peer holds more", bound - 10, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnacknowledgedMessages list;
        for (int n = 1; n <= c.others; ++n) ASSERT_EQ(keep(list, 8, n), 0u);
        for (int n = c.others + 1; n <= bound; ++n) ASSERT_EQ(keep(list, 7, n), 0u);
        // A known id keeps its place and makes no room.
        EXPECT_EQ(keep(list, 7, bound), 0u);
        const uint64_t oldest_of_7 = static_cast<uint64_t>(c.others + 1);
        const uint64_t expected = c.forgotten_peer == 7 ? oldest_of_7 : 1u;
        EXPECT_EQ(keep(list, 7, bound + 1), expected);
        EXPECT_EQ(list.size(), static_cast<size_t>(bound));
        EXPECT_EQ(list.acknowledge(c.forgotten_peer, expected), UnacknowledgedMessages::Acknowledged::not_kept);
        EXPECT_EQ(list.waiting_for(8) + list.waiting_for(7), static_cast<size_t>(bound));
    }
}

// A peer is remembered only while it has a session or messages kept: many
// peers that came and went leave nothing behind.
TEST(UnacknowledgedMessages, NoPeerIsRememberedOnceItHasNeitherSessionNorMessages) {
    UnacknowledgedMessages list;
    for (uint64_t peer = 1; peer <= 500; ++peer) {
        list.begin_session(peer);
        list.add(peer, peer, 1, "m", true);
        EXPECT_EQ(list.acknowledge(peer, peer), UnacknowledgedMessages::Acknowledged::taken);
        list.end_session(peer);
    }
    EXPECT_EQ(list.peers_known(), 0u);
    // One with a message kept and no session is remembered until it is acknowledged.
    list.begin_session(3);
    list.add(3, 30, 1, "m", true);
    list.end_session(3);
    EXPECT_EQ(list.peers_known(), 1u);
    list.begin_session(3);
    EXPECT_EQ(sent_by(list, 3, 10), std::vector<std::string>{"m"}) << "it goes on the next session";
    EXPECT_EQ(list.acknowledge(3, 30), UnacknowledgedMessages::Acknowledged::taken);
    list.end_session(3);
    EXPECT_EQ(list.peers_known(), 0u);
}

// A file is offered only once the message that carries it went on the
// peer's current session: whether a message has yet to go follows each
// session and send.
TEST(UnacknowledgedMessages, AMessageHasYetToGoUntilItWentOnThePeersCurrentSession) {
    UnacknowledgedMessages list;
    list.begin_session(7);
    keep(list, 7, 1, true);  // went at once
    keep(list, 7, 2);        // waits behind a backlog
    EXPECT_FALSE(list.yet_to_go(1));
    EXPECT_TRUE(list.yet_to_go(2));
    EXPECT_EQ(sent_by(list, 7, 1), names(2, 2));
    EXPECT_FALSE(list.yet_to_go(2));
    // The session goes: both wait for the next, and go again on it.
    list.end_session(7);
    EXPECT_TRUE(list.yet_to_go(1));
    list.begin_session(7);
    EXPECT_TRUE(list.yet_to_go(2));
    EXPECT_EQ(sent_by(list, 7, 10), names(1, 2));
    EXPECT_FALSE(list.yet_to_go(1));
    // Acknowledged, or never kept: nothing waits.
    EXPECT_EQ(list.acknowledge(7, 1), UnacknowledgedMessages::Acknowledged::taken);
    EXPECT_FALSE(list.yet_to_go(1));
    EXPECT_FALSE(list.yet_to_go(99));
}

// A message held for older ones still outside the list goes neither by itself
// nor lets newer ones past it until it is handed back; held, it has yet to go
// but is not counted among those kept to go, and forgetting it (acknowledged,
// or at the bound) counts it off.
TEST(UnacknowledgedMessages, AHeldMessageAndThoseAfterItWaitUntilItIsHandedBack) {
    UnacknowledgedMessages list;
    list.begin_session(7);
    keep(list, 7, 1);
    list.hold(7, 5, 1005, "m5");
    keep(list, 7, 6);
    EXPECT_EQ(list.waiting_for(7), 2u);
    EXPECT_TRUE(list.yet_to_go(5));
    EXPECT_EQ(sent_by(list, 7, 100), names(1, 1));
    EXPECT_TRUE(list.has_waiting(7));
    // The older ones handed back take their places before it.
    keep(list, 7, 2);
    keep(list, 7, 3);
    EXPECT_EQ(sent_by(list, 7, 100), names(2, 3));
    EXPECT_EQ(sent_by(list, 7, 100), std::vector<std::string>{}) << "nothing passes it";
    keep(list, 7, 5);
    EXPECT_EQ(list.waiting_for(7), 5u);
    EXPECT_EQ(sent_by(list, 7, 100), names(5, 6));
    EXPECT_FALSE(list.yet_to_go(5));

    list.hold(7, 9, 1009, "m9");
    EXPECT_EQ(list.acknowledge(7, 9), UnacknowledgedMessages::Acknowledged::taken);
    list.hold(7, 10, 1010, "m10");
    keep(list, 7, 10);
    EXPECT_EQ(list.waiting_for(7), 6u) << "held ones counted off once each";
    EXPECT_EQ(sent_by(list, 7, 100), std::vector<std::string>{"m10"});
}

// Messages written while their peer was coming back: when it does not come,
// those that never went are dropped, oldest first, and nothing else is: not
// what went on an earlier session, not another peer's; once a session began
// with it, none waits on a return any more.
TEST(UnacknowledgedMessages, WhatAwaitedAPeersReturnIsDroppedOnlyIfItNeverWent) {
    UnacknowledgedMessages list;
    list.begin_session(7);
    keep(list, 7, 1, true);  // went on the session that ended
    list.end_session(7);
    for (int n : {3, 2}) {
        keep(list, 7, n);
        list.awaits_return(static_cast<uint64_t>(n));
    }
    keep(list, 8, 4);
    list.awaits_return(4);
    EXPECT_EQ(list.drop_awaiting_return(7), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(list.waiting_for(7), 1u);
    EXPECT_TRUE(list.drop_awaiting_return(7).empty());
    EXPECT_EQ(list.waiting_for(8), 1u);

    // The peer came back: what waited on it is an ordinary waiting message.
    list.begin_session(8);
    EXPECT_TRUE(list.drop_awaiting_return(8).empty());
    EXPECT_EQ(sent_by(list, 8, 10), names(4, 4));
}

}  // namespace
