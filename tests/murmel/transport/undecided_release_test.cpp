// The gate for undecided peers hands back what it lets go as data and calls
// nothing: once the peer is decided about, its held frames come back in the
// order they came, the frame that found them decided after them, and a peer
// whose frames were not all it sent is marked so, its session left for the
// caller to end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/transport_report_list.h"
#include "murmel/transport/trust/held_frames.h"
#include "murmel/transport/trust/trust_decisions.h"
#include "murmel/transport/trust/undecided_peers.h"
#include "tests/murmel/transport/support/recording_manager.h"
#include "tests/murmel/transport/support/wire_socket.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;

// bob's gate over his real session with alice, and his trust store, in which
// alice has no row yet.
struct Gate {
    Gate() {
        EXPECT_TRUE(store.open(dir.file("peer_security.db")));
        trust.set_store(&store);
        EXPECT_TRUE(alice.open());
        EXPECT_TRUE(bob.open());
        alice.manager.connect("127.0.0.1", bob.port(), bob.node_id());
        EXPECT_TRUE(pump_until(
            [&] { return alice.manager.is_established(bob.node_id()) && bob.manager.is_established(alice.node_id()); },
            [&] {
                alice.tick();
                bob.tick();
            }));
    }

    // What alice's session proved, as bob's manager holds it.
    murmel::PeerProof from() const { return *bob.manager.peer(alice.node_id()); }
    bool admit_chat(const std::string& payload) {
        return undecided.admit(from(), FrameType::chat, 0, payload, murmel::kPermissionChat, released);
    }
    void trust_alice() {
        ASSERT_TRUE(store.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified), alice.fingerprint(),
                                          murmel::TrustState::trusted));
    }

    kelvane::test_support::TempDir dir{"murmel-gate"};
    murmel::PeerTrustStore store;
    murmel::TrustDecisions trust;
    murmel::TransportReportList reports;
    RecordingManager alice{0x11, "alice"};
    RecordingManager bob{0x22, "bob"};
    murmel::UndecidedPeers undecided{bob.manager, trust, reports};
    std::vector<murmel::HeldRelease> released;
};

std::vector<std::string> payloads_of(const murmel::HeldRelease& release) {
    std::vector<std::string> payloads;
    for (const murmel::HeldFrames::Frame& frame : release.frames) payloads.push_back(frame.payload);
    return payloads;
}

TEST(UndecidedRelease, TheFrameThatFindsItsPeerTrustedComesBackAfterWhatThePeerHeld) {
    Gate gate;
    for (const char* payload : {"m1", "m2", "m3"}) {
        EXPECT_FALSE(gate.admit_chat(payload));
        EXPECT_TRUE(gate.released.empty());
    }
    EXPECT_EQ(gate.undecided.held().frames_of(gate.alice.node_id()), 3u);

    gate.trust_alice();
    EXPECT_FALSE(gate.admit_chat("m4"));

    ASSERT_EQ(gate.released.size(), 1u);
    const murmel::HeldRelease& release = gate.released[0];
    EXPECT_EQ(release.from.node_id, gate.alice.node_id());
    EXPECT_EQ(release.from.verified_fingerprint, gate.alice.fingerprint());
    EXPECT_EQ(payloads_of(release), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
    EXPECT_FALSE(release.incomplete);
    EXPECT_TRUE(gate.undecided.held().empty());
    // Nothing held any more: the next frame passes at once.
    EXPECT_TRUE(gate.admit_chat("m5"));
    EXPECT_EQ(gate.released.size(), 1u);
}

TEST(UndecidedRelease, APeerPastItsBoundIsHandedBackIncompleteWithItsSessionStillOpen) {
    Gate gate;
    const size_t bound = murmel::HeldFrames::kMaxFramesPerPeer;
    std::vector<std::string> kept;
    for (size_t i = 1; i <= bound + 2; ++i) {
        const std::string payload = "m" + std::to_string(i);
        EXPECT_FALSE(gate.admit_chat(payload));
        if (i <= bound) kept.push_back(payload);
    }
    gate.trust_alice();
    gate.undecided.settle_all(gate.released);

    ASSERT_EQ(gate.released.size(), 1u);
    EXPECT_EQ(payloads_of(gate.released[0]), kept);
    EXPECT_TRUE(gate.released[0].incomplete);
    // Ending it is the caller's, once it handled the frames.
    EXPECT_TRUE(gate.bob.manager.is_established(gate.alice.node_id()));
    EXPECT_TRUE(gate.undecided.held().empty());
}

TEST(UndecidedRelease, ABlockedPeerLetsNothingGo) {
    Gate gate;
    EXPECT_FALSE(gate.admit_chat("m1"));
    ASSERT_TRUE(gate.store.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified),
                                           gate.alice.fingerprint(), murmel::TrustState::blocked));
    gate.undecided.settle_all(gate.released);
    EXPECT_TRUE(gate.released.empty());
    EXPECT_TRUE(gate.undecided.held().empty());
    EXPECT_FALSE(gate.admit_chat("m2"));
    EXPECT_TRUE(gate.released.empty());
}

}  // namespace
