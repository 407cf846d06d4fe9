// Bob's Trust past his bound ends the session to make it again at once (see
// undecided_peer_test.cpp), and each side takes its time: the one that reads
// the end late never opens a second connection, and one that stalls past
// discovery's expiry, within the ten seconds the other waits, still finds
// what was written in the gap; past the ten seconds, that turns Failed and
// nothing else is lost.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "murmel/transport/discovery/peer_connections.h"
#include "murmel/transport/session/session_state.h"
#include "murmel/transport/support/session_inspection.h"
#include "murmel/transport/support/transport_node.h"
#include "murmel/transport/support/undecided_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
using murmel::HeldFrames;
using murmel::PeerConnections;

constexpr int kWrittenPastTheBound = 200;
constexpr size_t kDroppedAtTheBound = kWrittenPastTheBound - HeldFrames::kMaxFramesPerPeer;

// Bob answers Trust past his bound, and only his side runs until he has
// ended the session.
bool bob_ends_it(NodePair& p) {
    p.b.trust(p.a);
    return pump_nodes({&p.b}, [&] { return p.b.record.count_logs("ending the session with 0x") == 1; });
}

size_t notices(const TransportNode& node, const std::string& start) {
    size_t count = 0;
    for (const auto& notice : node.record.notices)
        if (text_of(notice).rfind(start, 0) == 0) ++count;
    return count;
}

// Of both sides together.
size_t logged(const NodePair& p, const std::string& fragment) {
    return p.a.record.count_logs(fragment) + p.b.record.count_logs(fragment);
}
size_t notices(const NodePair& p, const std::string& start) {
    return notices(p.a, start) + notices(p.b, start);
}

struct LateReaderCase {
    const char* name;
    bool alice_smaller;
};

class LateReader : public testing::TestWithParam<LateReaderCase> {};

// Alice reads bob's goodbye only once his side has closed and, where he is
// the one to dial, once his new connection is waiting at hers, before it
// says anything. One new connection all the same: each side shows one
// "Lost connection" and one "Connected" for the end, nothing is resolved as
// a duplicate, and what goes again is what bob dropped plus what either
// wrote in the gap.
TEST_P(LateReader, TheSideThatReadsTheEndLateOpensNoSecondConnection) {
    const auto [alice_seed, bob_seed] = seeds_ordered(GetParam().alice_smaller);
    NodePair p(alice_seed, bob_seed);
    std::vector<uint64_t> ids;
    ASSERT_TRUE(connect_undecided(p, true));
    ASSERT_TRUE(write_past_the_bound(p, ids, kWrittenPastTheBound));
    const size_t dials_before = logged(p, "connecting to");
    const size_t resolved_before = logged(p, "duplicate_resolved");
    const size_t lost_before = notices(p, "Lost connection");
    const size_t connected_before = notices(p, "Connected to");
    ASSERT_TRUE(bob_ends_it(p));
    std::vector<uint64_t> replies{p.b.send_text(p.a, "bob in the gap")};

    // Alice alone, until her side of the old session has closed on the
    // goodbye, and a few ticks more.
    ASSERT_TRUE(pump_nodes({&p.a}, [&] { return !p.a.established_with(p.b); }));
    pump_nodes(
        {&p.a}, [] { return false; }, 5);
    ids.push_back(p.a.send_text(p.b, "alice in the gap"));
    EXPECT_EQ(p.a.last_outcome, murmel::SendOutcome::sent);

    ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, ids) && all_delivered(p.b, replies); }));
    p.pump([] { return false; }, 50);

    EXPECT_EQ(logged(p, "connecting to") - dials_before, 1u);
    EXPECT_EQ(logged(p, "duplicate_resolved"), resolved_before);
    // One of each on each side.
    EXPECT_EQ(notices(p, "Lost connection") - lost_before, 2u);
    EXPECT_EQ(notices(p, "Connected to") - connected_before, 2u);
    EXPECT_EQ(inspect(p.a.transport->sessions()).session_count(), 1u);
    EXPECT_EQ(inspect(p.b.transport->sessions()).session_count(), 1u);
    EXPECT_EQ(resent_by(p.a), kDroppedAtTheBound + 1);
    EXPECT_EQ(resent_by(p.b), 1u);
    std::vector<std::string> expected = numbered("m", kWrittenPastTheBound);
    expected.push_back("alice in the gap");
    EXPECT_EQ(texts_of(p.b.record.messages), expected);
    EXPECT_EQ(texts_of(p.a.record.messages), std::vector<std::string>{"bob in the gap"});
    expect_never_failed(p.a, ids);
    expect_never_failed(p.b, replies);
}

INSTANTIATE_TEST_SUITE_P(Dialler, LateReader,
                         testing::Values(LateReaderCase{"AliceHasTheSmallerNodeId", true},
                                         LateReaderCase{"BobHasTheSmallerNodeId", false}),
                         [](const testing::TestParamInfo<LateReaderCase>& param) {
                             return std::string(param.param.name);
                         });

struct PeerStallCase {
    const char* name;
    bool alice_smaller;
    double seconds;  // of bob's clock while alice stalls, from his close on
    bool in_time;    // within the ten seconds bob waits
};

class StalledPeer : public testing::TestWithParam<PeerStallCase> {};

// Whether the node holds the blob whole, as a finished transfer of it.
bool received_whole(const TransportNode& node, uint64_t blob, const std::string& bytes) {
    for (const auto& e : events_of<murmel::TransferCompleted>(node)) {
        if (e.blob_id == blob) return kelvane::test_support::read_file(node.blob_store.path_for(blob)) == bytes;
    }
    return false;
}

// Alice stalls (her transport does not run) from before bob's end. Past
// discovery's expiry bob no longer hears her announces; he still waits for
// her, or for his dial to her to be answered, until ten seconds after the
// close. So his text and his file in the gap arrive if she runs again before
// that, and are Failed, the file never to arrive, if she does not. Whatever
// alice wrote arrives once, in order, either way, and what each writes once
// they are back arrives too.
TEST_P(StalledPeer, WhatIsWrittenInTheGapWaitsTenSecondsWhateverDiscoverySays) {
    const PeerStallCase& c = GetParam();
    const auto [alice_seed, bob_seed] = seeds_ordered(c.alice_smaller);
    NodePair p(alice_seed, bob_seed);
    std::vector<uint64_t> ids;
    ASSERT_TRUE(connect_undecided(p, true));
    ASSERT_TRUE(write_past_the_bound(p, ids, kWrittenPastTheBound));
    ASSERT_TRUE(bob_ends_it(p));
    const double closed_at = p.b.transport->elapsed();
    const uint64_t gap = p.b.send_text(p.a, "bob in the gap");
    EXPECT_EQ(p.b.last_outcome, murmel::SendOutcome::sent);
    const std::string file_bytes = "from bob";
    const uint64_t blob = p.b.blob_store.import_file(p.b.dir.write("bob.txt", file_bytes));
    ASSERT_NE(blob, 0u);
    const uint64_t gap_file = p.b.send_file(p.a.node_id(), blob);
    EXPECT_EQ(p.b.last_outcome, murmel::SendOutcome::sent);
    EXPECT_TRUE(events_of<murmel::TransferFailed>(p.b).empty()) << "the offer waits for the new session";

    pump_nodes(
        {&p.b}, [&] { return p.b.transport->elapsed() - closed_at >= c.seconds; }, 3000);
    ASSERT_GE(p.b.transport->elapsed() - closed_at, c.seconds);
    EXPECT_FALSE(p.b.transport->discovery().contains(p.a.node_id())) << "alice is still discovered";

    ids.push_back(p.a.send_text(p.b, "alice after"));
    ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, ids) && p.a.established_with(p.b); }));
    const uint64_t after = p.b.send_text(p.a, "bob after");
    if (c.in_time) {
        ASSERT_TRUE(p.pump([&] {
            return all_delivered(p.b, {gap, gap_file, after}) && received_whole(p.a, blob, file_bytes);
        }));
    } else {
        ASSERT_TRUE(p.pump([&] { return all_delivered(p.b, {after}); }));
    }
    p.pump([] { return false; }, 50);

    std::vector<std::string> expected = numbered("m", kWrittenPastTheBound);
    expected.push_back("alice after");
    EXPECT_EQ(texts_of(p.b.record.messages), expected);
    if (c.in_time) {
        EXPECT_EQ(texts_of(p.a.record.messages),
                  (std::vector<std::string>{"bob in the gap", "<not text>", "bob after"}));
        EXPECT_EQ(p.b.record.states_of(gap), (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));
        EXPECT_EQ(p.b.record.states_of(gap_file),
                  (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));
        EXPECT_TRUE(received_whole(p.a, blob, file_bytes));
    } else {
        EXPECT_EQ(texts_of(p.a.record.messages), std::vector<std::string>{"bob after"});
        EXPECT_EQ(p.b.record.states_of(gap), (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryFailed}));
        EXPECT_EQ(p.b.record.states_of(gap_file),
                  (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryFailed}));
        EXPECT_TRUE(events_of<murmel::TransferCompleted>(p.a).empty());
        EXPECT_FALSE(received_whole(p.a, blob, file_bytes));
    }
    expect_never_failed(p.a, ids);
    expect_never_failed(p.b, {after});
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledPeer,
                         testing::Values(PeerStallCase{"NineSecondsAliceHasTheSmallerNodeId", true, 9.0, true},
                                         PeerStallCase{"NineSecondsBobHasTheSmallerNodeId", false, 9.0, true},
                                         PeerStallCase{"ElevenSecondsAliceHasTheSmallerNodeId", true, 11.0, false},
                                         PeerStallCase{"ElevenSecondsBobHasTheSmallerNodeId", false, 11.0, false}),
                         [](const testing::TestParamInfo<PeerStallCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
