// A peer writes before the user here has decided about it: what it sends
// waits, unacknowledged and unseen, and arrives once in the order it was
// written when the peer is trusted or approved, in the same session; a block
// or the end of the session forgets it, and the next session brings it again.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "murmel/protocol/clock.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/random.h"
#include "murmel/transport/discovery/peer_connections.h"
#include "murmel/transport/transfer/transfer_manager.h"
#include "murmel/transport/trust/held_frames.h"
#include "tests/murmel/transport/support/recording_manager.h"
#include "tests/murmel/transport/support/transport_node.h"
#include "tests/murmel/transport/support/undecided_pair.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using murmel::HeldFrames;
using Added = murmel::HeldFrames::Added;

// ---- the holding list ----

TEST(HeldFrames, KeepsChatAcknowledgementsAndOfferTrafficInArrivalOrder) {
    struct Case {
        uint8_t type;
        Added added;
    };
    const Case cases[] = {
        {FrameType::chat, Added::held},          {FrameType::typing_start, Added::refused},
        {FrameType::ack, Added::held},           {FrameType::blob_offer, Added::held},
        {FrameType::blob_chunk, Added::refused}, {FrameType::blob_complete, Added::refused},
        {FrameType::blob_accept, Added::held},   {FrameType::blob_reject, Added::held},
        {FrameType::blob_cancel, Added::held},   {FrameType::typing_stop, Added::refused},
    };
    HeldFrames held;
    std::vector<uint8_t> kept;
    uint16_t stream = 0;
    for (const Case& c : cases) {
        ++stream;
        EXPECT_EQ(held.add(7, c.type, stream, "p" + std::to_string(stream)), c.added) << int{c.type};
        if (c.added == Added::held) kept.push_back(c.type);
    }
    EXPECT_EQ(held.frames_of(7), kept.size());
    const std::vector<HeldFrames::Frame> frames = held.take(7);
    ASSERT_EQ(frames.size(), kept.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].type, kept[i]);
    EXPECT_EQ(frames[0].payload, "p1");
    EXPECT_EQ(frames[0].stream_id, 1);
    EXPECT_EQ(frames[1].payload, "p3");
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(held.frame_count(), 0u);
    EXPECT_EQ(held.byte_count(), 0u);
}

struct BoundCase {
    const char* name;
    size_t frames;        // frames the peer is given
    size_t payload_size;  // bytes of each frame
};

class HeldFramesBound : public testing::TestWithParam<BoundCase> {};

// Each peer's own bound takes exactly what it says; the frame past it is not
// kept, and nor is any later one of that peer, however small, until it is
// taken.
TEST_P(HeldFramesBound, StopsAPeerAtTheFirstFrameThatDoesNotFitItsOwnRoom) {
    const BoundCase& c = GetParam();
    HeldFrames held;
    for (size_t i = 0; i < c.frames; ++i)
        ASSERT_EQ(held.add(1, FrameType::chat, 0, std::string(c.payload_size, 'x')), Added::held) << i;
    EXPECT_FALSE(held.incomplete(1));
    const size_t count = held.frame_count();
    const size_t bytes = held.byte_count();
    EXPECT_EQ(held.add(1, FrameType::chat, 0, std::string(c.payload_size, 'y')), Added::full);
    EXPECT_EQ(held.add(1, FrameType::chat, 0, "z"), Added::dropped);
    EXPECT_TRUE(held.holds(1));
    EXPECT_TRUE(held.incomplete(1));
    EXPECT_EQ(held.frame_count(), count);
    EXPECT_EQ(held.byte_count(), bytes);

    // What is taken is everything before the bound, and the peer starts afresh.
    const std::vector<HeldFrames::Frame> taken = held.take(1);
    EXPECT_EQ(taken.size(), c.frames);
    for (const auto& frame : taken) EXPECT_EQ(frame.payload, std::string(c.payload_size, 'x'));
    EXPECT_EQ(held.add(1, FrameType::chat, 0, "again"), Added::held);
    EXPECT_FALSE(held.incomplete(1));
    EXPECT_EQ(held.drop(1), 1u);
    EXPECT_FALSE(held.holds(1));
}

INSTANTIATE_TEST_SUITE_P(Bounds, HeldFramesBound,
                         testing::Values(BoundCase{"Frames", HeldFrames::kMaxFramesPerPeer, 1},
                                         BoundCase{"Bytes", 8, HeldFrames::kMaxBytesPerPeer / 8}),
                         [](const testing::TestParamInfo<BoundCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

struct RoomCase {
    const char* name;
    std::vector<size_t> frames;  // frames held by peers 1, 2, ...
    size_t payload_size;         // bytes of each frame
    uint64_t asks;               // the peer whose next frame needs room; 0: a peer holding none yet
    uint64_t gives_way;          // the one peer that makes room
};

class HeldFramesRoom : public testing::TestWithParam<RoomCase> {};

// Peers together at the bound in all: the next frame of a peer within its own
// bound is kept all the same, and the largest other holder gives way, whole,
// and keeps nothing more; the others keep theirs.
TEST_P(HeldFramesRoom, APeerWithinItsOwnBoundIsNeverCrowdedOut) {
    const RoomCase& c = GetParam();
    HeldFrames held;
    for (size_t i = 0; i < c.frames.size(); ++i) {
        for (size_t n = 0; n < c.frames[i]; ++n)
            ASSERT_EQ(held.add(i + 1, FrameType::chat, 0, std::string(c.payload_size, 'x')), Added::held) << i << n;
    }
    const uint64_t asks = c.asks != 0 ? c.asks : c.frames.size() + 1;
    const size_t had = c.asks != 0 ? c.frames[c.asks - 1] : 0;
    std::vector<HeldFrames::GaveWay> gave_way;
    EXPECT_EQ(held.add(asks, FrameType::chat, 0, std::string(c.payload_size, 'n'), &gave_way), Added::held);
    ASSERT_EQ(gave_way.size(), 1u);
    EXPECT_EQ(gave_way[0].peer, c.gives_way);
    EXPECT_EQ(gave_way[0].frames, c.frames[c.gives_way - 1]);
    EXPECT_LE(held.frame_count(), HeldFrames::kMaxFrames);
    EXPECT_LE(held.byte_count(), HeldFrames::kMaxBytes);

    EXPECT_TRUE(held.incomplete(c.gives_way));
    EXPECT_EQ(held.frames_of(c.gives_way), 0u);
    EXPECT_EQ(held.add(c.gives_way, FrameType::chat, 0, "z"), Added::dropped);
    for (uint64_t peer = 1; peer <= c.frames.size(); ++peer) {
        if (peer != c.gives_way && peer != asks) {
            EXPECT_EQ(held.frames_of(peer), c.frames[peer - 1]) << peer;
        }
    }
    EXPECT_FALSE(held.incomplete(asks));
    const std::vector<HeldFrames::Frame> taken = held.take(asks);
    ASSERT_EQ(taken.size(), had + 1);
    EXPECT_EQ(taken.back().payload, std::string(c.payload_size, 'n'));
}

constexpr size_t kPerPeer = HeldFrames::kMaxFramesPerPeer;
constexpr size_t kChunk = HeldFrames::kMaxBytesPerPeer / 8;

INSTANTIATE_TEST_SUITE_P(
    Shared, HeldFramesRoom,
    testing::Values(
        // Eight peers at their own bound fill the frames in all.
        RoomCase{"FramesOfAll", std::vector<size_t>(HeldFrames::kMaxFrames / kPerPeer, kPerPeer), 1, 0, 1},
        // Four at their own bytes fill the bytes in all.
        RoomCase{"BytesOfAll", std::vector<size_t>(HeldFrames::kMaxBytes / HeldFrames::kMaxBytesPerPeer, 8), kChunk, 0,
                 1},
        // The largest gives way, not the first nor the smallest.
        RoomCase{"TheLargestGivesWay",
                 {kPerPeer - 2, 1, kPerPeer - 1, kPerPeer, kPerPeer, kPerPeer, kPerPeer, kPerPeer, kPerPeer, 2},
                 1,
                 0,
                 4},
        // The one that asks, among the largest itself, is not the one to go.
        RoomCase{"NotTheOneThatAsks",
                 {kPerPeer - 1, kPerPeer - 1, kPerPeer - 1, kPerPeer - 1, kPerPeer - 1, kPerPeer - 1, kPerPeer - 1,
                  kPerPeer - 1, 8},
                 1,
                 1,
                 2}),
    [](const testing::TestParamInfo<RoomCase>& param_info) { return std::string(param_info.param.name); });

// ---- two transports: alice trusts bob and writes; bob has not decided ----

// Alice writes `count` texts and starts typing; true once bob holds every text.
bool write_while_undecided(NodePair& p, std::vector<uint64_t>& ids, int count, const std::string& prefix = "m") {
    for (const std::string& text : numbered(prefix, count)) ids.push_back(p.a.send_text(p.b, text));
    p.a.transport->send_typing(murmel::TypingStarted{p.a.node_id(), p.b.node_id(), "alice"});
    const size_t expected = p.b.transport->held_frames().frames_of(p.a.node_id()) + static_cast<size_t>(count);
    return p.pump([&] { return p.b.transport->held_frames().frames_of(p.a.node_id()) == expected; });
}

// Nothing of it shows, and alice's cards stay Sent.
void expect_nothing_through(NodePair& p, const std::vector<uint64_t>& ids) {
    EXPECT_TRUE(p.b.record.messages.empty());
    EXPECT_TRUE(p.b.record.events.empty()) << "no typing notice from an undecided peer";
    for (uint64_t id : ids) EXPECT_EQ(p.a.record.states_of(id), std::vector<int32_t>{murmel::kDeliverySent});
    for (uint64_t id : ids) EXPECT_FALSE(p.b.transport->has_received(p.a.node_id(), id));
}

enum class Decision { trust, approve, block, revoke };

struct DecisionCase {
    const char* name;
    Decision decision;
    bool bob_has_row;
};

class UndecidedPeer : public testing::TestWithParam<DecisionCase> {};

TEST_P(UndecidedPeer, WhatItWroteArrivesOnceInOrderWhenAllowedAndNeverWhenRefused) {
    const DecisionCase& c = GetParam();
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, c.bob_has_row));
    std::vector<uint64_t> ids;
    ASSERT_TRUE(write_while_undecided(p, ids, 3));
    // A few more ticks: still nothing shows, nothing is acknowledged.
    p.pump([] { return false; }, 20);
    expect_nothing_through(p, ids);

    switch (c.decision) {
        case Decision::trust:
            p.b.trust(p.a);
            break;
        case Decision::approve:  // no write to the trust store at all
            p.b.approved.insert(murmel::PeerIdentityKey{1, p.a.fingerprint()});
            break;
        case Decision::block:
            p.b.trust(p.a, murmel::TrustState::blocked);
            break;
        case Decision::revoke:
            p.b.trust(p.a, murmel::TrustState::revoked);
            break;
    }
    const bool allowed = c.decision == Decision::trust || c.decision == Decision::approve;
    if (allowed) {
        ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, ids); }));
    } else {
        ASSERT_TRUE(p.pump([&] { return p.b.transport->held_frames().empty(); }));
    }
    p.pump([] { return false; }, 30);

    EXPECT_TRUE(p.b.transport->held_frames().empty());
    EXPECT_TRUE(p.b.record.events.empty()) << "the typing notice was not kept";
    if (allowed) {
        EXPECT_EQ(texts_of(p.b.record.messages), numbered("m", 3));
        for (uint64_t id : ids)
            EXPECT_EQ(p.a.record.states_of(id),
                      (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));
        // Written after the decision: straight through.
        const uint64_t later = p.a.send_text(p.b, "after");
        ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, {later}); }));
        EXPECT_EQ(text_of(p.b.record.messages.back()), "after");
        EXPECT_EQ(p.b.record.messages.size(), 4u);
    } else {
        EXPECT_TRUE(p.b.record.messages.empty());
        EXPECT_FALSE(any_delivered(p.a, ids));
        EXPECT_EQ(p.b.record.count_logs("dropped 3 frame(s) held for"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Decisions, UndecidedPeer,
                         testing::Values(DecisionCase{"Trusted", Decision::trust, true},
                                         DecisionCase{"TrustedBeforeItsRowWasWritten", Decision::trust, false},
                                         DecisionCase{"Approved", Decision::approve, true},
                                         DecisionCase{"Blocked", Decision::block, true},
                                         DecisionCase{"Revoked", Decision::revoke, true}),
                         [](const testing::TestParamInfo<DecisionCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The session ends undecided: what bob held goes; alice's next session brings
// it again, and it arrives once when bob then trusts her.
TEST(UndecidedPeerSession, WhatWasHeldGoesWithTheSessionAndComesAgainOnTheNext) {
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, true));
    std::vector<uint64_t> ids;
    ASSERT_TRUE(write_while_undecided(p, ids, 3));
    p.a.transport->disconnect_peer(p.b.node_id());
    ASSERT_TRUE(p.pump([&] { return p.b.transport->held_frames().empty(); }));
    EXPECT_EQ(p.b.record.count_logs("dropped 3 frame(s) held for"), 1u);
    expect_nothing_through(p, ids);

    // Connected again after the back-off; alice's unacknowledged texts go again.
    ASSERT_TRUE(p.pump([&] { return p.b.transport->held_frames().frames_of(p.a.node_id()) == 3; }));
    p.b.trust(p.a);
    ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, ids); }));
    p.pump([] { return false; }, 30);
    EXPECT_EQ(texts_of(p.b.record.messages), numbered("m", 3));
}

// Past the peer's bound: once bob trusts alice, what he held arrives, then the
// rest, in order and without waiting for the link to drop; what alice writes
// just after his answer goes behind all of it.
TEST(UndecidedPeerSession, PastTheBoundEverythingArrivesOnceTrustedInTheOrderWritten) {
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, true));
    std::vector<uint64_t> ids;
    ASSERT_TRUE(write_past_the_bound(p, ids, 200));
    EXPECT_EQ(p.b.transport->held_frames().frames_of(p.a.node_id()), HeldFrames::kMaxFramesPerPeer);

    p.b.trust(p.a);
    ids.push_back(p.a.send_text(p.b, "after"));
    ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, ids); }));
    p.pump([] { return false; }, 30);
    std::vector<std::string> expected = numbered("m", 200);
    expected.push_back("after");
    EXPECT_EQ(texts_of(p.b.record.messages), expected);
    for (uint64_t id : ids) {
        for (int32_t state : p.a.record.states_of(id)) EXPECT_NE(state, murmel::kDeliveryFailed);
    }
    EXPECT_EQ(p.b.record.count_logs("ending the session with 0x"), 1u);
}

// Bob ends the session past the bound to make a new one at once. What either
// writes in the gap, bob from his close on, alice from the moment her side of
// the old session closed, is kept Sent and arrives once, after everything
// written before it, and the new session comes without the back-off of a
// lost link.
TEST(UndecidedPeerSession, WhatEitherWritesWhileTheSessionIsMadeAgainArrivesInTheOrderWritten) {
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, true));
    std::vector<uint64_t> ids;
    ASSERT_TRUE(write_past_the_bound(p, ids, 200));
    bool alice_closed = false;
    std::string close_reason;
    p.a.transport->set_close_observer([&](uint64_t node, const std::string& reason) {
        if (node != p.b.node_id() || alice_closed) return;
        alice_closed = true;
        close_reason = reason;
    });

    p.b.trust(p.a);
    ASSERT_TRUE(p.pump([&] { return p.b.record.count_logs("ending the session with 0x") == 1; }));
    const double closed_at = p.b.transport->elapsed();
    ASSERT_FALSE(p.b.established_with(p.a));
    std::vector<uint64_t> replies{p.b.send_text(p.a, "hi alice, got it")};
    EXPECT_EQ(p.b.last_outcome, murmel::SendOutcome::sent);

    ASSERT_TRUE(p.pump([&] { return alice_closed; }));
    ASSERT_FALSE(p.a.established_with(p.b));
    ids.push_back(p.a.send_text(p.b, "alice in the gap"));
    EXPECT_EQ(p.a.last_outcome, murmel::SendOutcome::sent);

    ASSERT_TRUE(p.pump([&] { return p.a.established_with(p.b) && p.b.established_with(p.a); }));
    EXPECT_LT(p.b.transport->elapsed() - closed_at, murmel::PeerConnections::kInitialBackoff);
    ids.push_back(p.a.send_text(p.b, "alice after"));
    replies.push_back(p.b.send_text(p.a, "bob after"));
    ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, ids) && all_delivered(p.b, replies); }));
    p.pump([] { return false; }, 30);

    std::vector<std::string> expected = numbered("m", 200);
    expected.push_back("alice in the gap");
    expected.push_back("alice after");
    EXPECT_EQ(texts_of(p.b.record.messages), expected);
    EXPECT_EQ(texts_of(p.a.record.messages), (std::vector<std::string>{"hi alice, got it", "bob after"}));
    expect_never_failed(p.a, ids);
    expect_never_failed(p.b, replies);
    EXPECT_EQ(close_reason, murmel::kPeerComesBack);
}

// Bob acknowledges what he handled before he ends the session: alice keeps
// only what he dropped when her side closes, and sends only that again.
TEST(UndecidedPeerSession, OnlyWhatWasDroppedGoesAgainOnTheNewSession) {
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, true));
    std::vector<uint64_t> ids;
    ASSERT_TRUE(write_past_the_bound(p, ids, 200));
    size_t kept_at_close = SIZE_MAX;
    p.a.transport->set_close_observer([&](uint64_t node, const std::string&) {
        if (node == p.b.node_id() && kept_at_close == SIZE_MAX) kept_at_close = p.a.transport->unacknowledged_for(node);
    });
    p.b.trust(p.a);
    ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, ids); }));
    p.pump([] { return false; }, 30);
    const size_t dropped = 200 - HeldFrames::kMaxFramesPerPeer;
    EXPECT_EQ(kept_at_close, dropped);
    EXPECT_EQ(resent_by(p.a), dropped);
    EXPECT_EQ(texts_of(p.b.record.messages), numbered("m", 200));
}

struct GoneCase {
    const char* name;
    bool bob_stalls;  // bob, who ended the session, stalls (stops ticking) once he has; else alice quits
};

class PeerNotBack : public testing::TestWithParam<GoneCase> {};

// The session is ended to be made again, and the other side is gone or stalls
// before that: what the one left wrote in the gap turns Failed once the
// reconnect fails, as with no connection at all, and a file it dropped
// meanwhile fails too. Nothing stays Sent on the promise of a session that
// does not come; what went on the old session waits as it always does.
TEST_P(PeerNotBack, WhatWasWrittenInTheGapFailsOnceTheReconnectFails) {
    const GoneCase& c = GetParam();
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, true));
    std::vector<uint64_t> ids;
    ASSERT_TRUE(write_past_the_bound(p, ids, 200));
    p.b.trust(p.a);
    ASSERT_TRUE(p.pump([&] { return p.b.record.count_logs("ending the session with 0x") == 1; }));
    TransportNode& left = c.bob_stalls ? p.a : p.b;
    TransportNode& gone = c.bob_stalls ? p.b : p.a;
    auto pump_left = [&](const std::function<bool()>& done) { return pump_nodes({&left}, done); };
    // Alice's side of the old session closes once she has read his goodbye.
    if (c.bob_stalls) {
        ASSERT_TRUE(pump_left([&] { return !left.transport->sessions().is_established(gone.node_id()); }));
    }

    const uint64_t text = left.send_text(gone, "are you still there");
    EXPECT_EQ(left.last_outcome, murmel::SendOutcome::sent);
    const uint64_t blob = left.blob_store.import_file(left.dir.write("gap.bin", std::string(1000, 'g')));
    const uint64_t file = left.send_file(gone.node_id(), blob);
    EXPECT_EQ(left.last_outcome, murmel::SendOutcome::sent);
    if (!c.bob_stalls) gone.transport->stop();

    // The handshake with a stalled peer fails at its deadline.
    ASSERT_TRUE(pump_left([&] {
        return left.record.states_of(text).size() == 2 && left.record.states_of(file).size() == 2 &&
               !events_of<murmel::TransferFailed>(left).empty();
    }));
    const std::vector<int32_t> sent_then_failed{murmel::kDeliverySent, murmel::kDeliveryFailed};
    EXPECT_EQ(left.record.states_of(text), sent_then_failed);
    EXPECT_EQ(left.record.states_of(file), sent_then_failed);
    const auto failed = events_of<murmel::TransferFailed>(left);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].blob_id, blob);
    EXPECT_EQ(failed[0].reason, "peer_not_connected");
    EXPECT_EQ(left.record.count_logs("did not come back: 2 message(s) written meanwhile failed"), 1u);
    EXPECT_FALSE(left.transport->unacknowledged().yet_to_go(text));
    EXPECT_FALSE(left.transport->unacknowledged().yet_to_go(file));
    if (c.bob_stalls) {
        // Alice's texts past what bob handled went on the old session: they wait for the next one.
        EXPECT_EQ(left.transport->unacknowledged_for(gone.node_id()), 200 - HeldFrames::kMaxFramesPerPeer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gone, PeerNotBack, testing::Values(GoneCase{"TheOneThatEndedItStalls", true}, GoneCase{"TheOtherOneQuits", false}),
    [](const testing::TestParamInfo<GoneCase>& param_info) { return std::string(param_info.param.name); });

// A file offered behind more texts than bob holds: it arrives, or both sides
// are done with it (alice's upload failed, bob holding its message but no
// file) well before an unanswered offer would give up.
TEST(UndecidedPeerSession, AFileOfferedPastTheBoundArrivesOrFailsOnBothSidesWithinTheStallBound) {
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, true));
    std::vector<uint64_t> ids;
    for (const std::string& text : numbered("m", 200)) ids.push_back(p.a.send_text(p.b, text));
    const std::string bytes(300000, 'f');
    const uint64_t blob = p.a.blob_store.import_file(p.a.dir.write("behind.bin", bytes));
    const uint64_t file_message_id = p.a.send_file(p.b.node_id(), blob);
    ids.push_back(file_message_id);
    ASSERT_TRUE(p.pump([&] {
        const auto& transfers = p.a.transport->transfers().transfers();
        const auto it = transfers.find(blob);
        return p.b.record.count_logs("reached their bound") == 1 && it != transfers.end() && it->second.offer_sent;
    }));

    p.b.trust(p.a);
    auto received_file_message = [&] {
        for (const auto& message : p.b.record.messages)
            if (message.id == file_message_id) return true;
        return false;
    };
    auto arrived = [&] {
        return !events_of<murmel::TransferCompleted>(p.a).empty() && !events_of<murmel::TransferCompleted>(p.b).empty();
    };
    auto failed = [&] { return !events_of<murmel::TransferFailed>(p.a).empty() && received_file_message(); };
    const int stall_rounds = static_cast<int>(murmel::TransferManager::kStallSeconds / 0.02);
    ASSERT_TRUE(p.pump([&] { return arrived() || failed(); }, stall_rounds));
    ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, ids); }));
    p.pump([] { return false; }, 30);

    if (arrived()) {
        EXPECT_TRUE(events_of<murmel::TransferFailed>(p.a).empty());
        EXPECT_EQ(kelvane::test_support::read_file(p.b.blob_store.get(blob).local_path), bytes);
    } else {
        EXPECT_TRUE(events_of<murmel::TransferCompleted>(p.a).empty());
        EXPECT_TRUE(events_of<murmel::TransferCompleted>(p.b).empty());
        EXPECT_FALSE(p.b.blob_store.holds_whole_file(p.b.blob_store.get(blob)));
        EXPECT_TRUE(p.a.transport->transfers().transfers().empty());
        EXPECT_TRUE(p.b.transport->transfers().transfers().empty());
    }
    std::vector<std::string> expected = numbered("m", 200);
    expected.push_back("<not text>");
    EXPECT_EQ(texts_of(p.b.record.messages), expected);
}

// Eight strangers that each fill their own room, and stay, fill what bob holds
// in all; alice's first words are held all the same, and arrive when he
// trusts her. One stranger gave way; none of them is acknowledged.
TEST(UndecidedPeerSession, StrangersFillingTheBoundInAllDoNotCrowdOutAFirstContact) {
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, true));
    const size_t crowd = HeldFrames::kMaxFrames / HeldFrames::kMaxFramesPerPeer;
    std::vector<std::unique_ptr<RecordingManager>> strangers;
    for (size_t i = 0; i < crowd; ++i) {
        const auto fill = static_cast<uint8_t>(0x70 + i);
        auto stranger = std::make_unique<RecordingManager>(fill, "stranger" + std::to_string(i));
        stranger->manager.set_local_node({"stranger" + std::to_string(i), stranger->identity->identity.node_id});
        stranger->manager.connect("127.0.0.1", p.b.transport->listen_port(), p.b.node_id());
        strangers.push_back(std::move(stranger));
    }
    auto all_pump = [&](const std::function<bool()>& done) {
        return p.pump([&] {
            for (auto& stranger : strangers) stranger->tick(0.02);
            return done();
        });
    };
    ASSERT_TRUE(all_pump([&] {
        for (auto& stranger : strangers)
            if (!stranger->manager.is_established(p.b.node_id())) return false;
        return true;
    }));
    uint64_t msg_id = 1;
    for (auto& stranger : strangers) {
        for (size_t n = 0; n < HeldFrames::kMaxFramesPerPeer; ++n) {
            murmel::ChatPayload chat;
            chat.msg_id = msg_id++;
            chat.conv_id = p.b.node_id();
            chat.parts.emplace_back(murmel::TextPart{"listen to me"});
            chat.ts = static_cast<uint64_t>(murmel::now_ms());
            ASSERT_TRUE(
                stranger->manager.send_frame(p.b.node_id(), FrameType::chat, 0, murmel::build_chat_message(chat)));
        }
    }
    ASSERT_TRUE(all_pump([&] { return p.b.transport->held_frames().frame_count() == HeldFrames::kMaxFrames; }));

    const uint64_t hello = p.a.send_text(p.b, "hello bob");
    ASSERT_TRUE(all_pump([&] { return p.b.transport->held_frames().frames_of(p.a.node_id()) == 1; }));
    EXPECT_LE(p.b.transport->held_frames().frame_count(), HeldFrames::kMaxFrames);
    EXPECT_EQ(p.b.record.count_logs(": room for another peer's"), 1u);

    p.b.trust(p.a);
    ASSERT_TRUE(all_pump([&] { return all_delivered(p.a, {hello}); }));
    EXPECT_EQ(texts_of(p.b.record.messages), std::vector<std::string>{"hello bob"});
    EXPECT_EQ(p.b.record.count_logs("ending the session with 0x"), 0u);
    for (auto& stranger : strangers) {
        EXPECT_TRUE(stranger->manager.is_established(p.b.node_id()));
        for (const auto& frame : stranger->record.frames) EXPECT_NE(frame.type, FrameType::ack);
    }
}

// The chat message of an attachment and its offer both wait; trusted, the
// file comes whole.
TEST(UndecidedPeerSession, AnAttachmentOfferedBeforeTheDecisionArrivesOnceTrusted) {
    NodePair p;
    ASSERT_TRUE(connect_undecided(p, true));
    const std::string bytes(300000, 'f');
    const uint64_t blob = p.a.blob_store.import_file(p.a.dir.write("offered.bin", bytes));
    const murmel::BlobRecord record = p.a.blob_store.get(blob);
    murmel::ChatMessage message;
    message.id = murmel::random_id();
    message.conversation_id = p.b.node_id();
    message.created_at_ms = murmel::now_ms();
    murmel::Attachment attachment;
    attachment.blob_id = blob;
    attachment.text = record.filename;
    message.parts.emplace_back(murmel::FilePart{attachment});
    ASSERT_EQ(p.a.transport->send_chat_message(message), murmel::SendOutcome::sent);
    p.a.transport->begin_blob_upload(blob, p.b.node_id(), p.b.node_id(), message.id, record.filename, record);
    ASSERT_TRUE(p.pump([&] { return p.b.transport->held_frames().frames_of(p.a.node_id()) == 2; }));

    p.b.trust(p.a);
    ASSERT_TRUE(p.pump([&] {
        return events_of<murmel::TransferCompleted>(p.a).size() == 1 &&
               events_of<murmel::TransferCompleted>(p.b).size() == 1;
    }));
    EXPECT_TRUE(events_of<murmel::TransferFailed>(p.a).empty());
    ASSERT_EQ(p.b.record.messages.size(), 1u);
    EXPECT_EQ(p.b.record.messages[0].id, message.id);
    EXPECT_EQ(kelvane::test_support::read_file(p.b.blob_store.get(blob).local_path), bytes);
}

// The other way round: bob trusts alice and answers her at once; alice has
// not decided, so his acknowledgement waits, and her card turns Delivered
// once she trusts him.
TEST(UndecidedPeerSession, AnAcknowledgementFromAnUndecidedPeerCountsOnceTrusted) {
    NodePair p;
    p.b.trust(p.a);
    ASSERT_TRUE(p.a.start() && p.b.start());
    ASSERT_TRUE(p.pump([&] { return p.a.established_with(p.b) && p.b.established_with(p.a); }));
    const uint64_t id = p.a.send_text(p.b, "are you bob?");
    ASSERT_TRUE(p.pump([&] { return p.a.transport->held_frames().frames_of(p.b.node_id()) == 1; }));
    EXPECT_EQ(p.b.record.messages.size(), 1u);
    EXPECT_EQ(p.a.record.states_of(id), std::vector<int32_t>{murmel::kDeliverySent});

    p.a.trust(p.b);
    ASSERT_TRUE(p.pump([&] { return all_delivered(p.a, {id}); }));
    EXPECT_EQ(p.a.record.states_of(id), (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryDelivered}));
}

}  // namespace
