// A session ended on purpose to be made again at once, against a scripted
// peer that speaks the real protocol and that the transport finds by its
// announces: the transport dials such a peer at once once per window, and one
// that ends its sessions that way again and again only after growing waits;
// only the side the rule names dials; and what the transport writes in the
// gap waits at most ten seconds of its clock for a session whose handshake
// completed, whatever else names the peer meanwhile.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/discovery/peer_connections.h"
#include "murmel/transport/support/answering_peer.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/session_inspection.h"
#include "murmel/transport/support/transport_node.h"
#include "tests/support/held_ports.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using murmel::PeerConnections;

constexpr double kTick = 0.02;
// What a murmel before the rule of one dialler announces.
constexpr uint32_t kCapsBeforeOneDialler = 7 | murmel::kCapsFileReceipts;
constexpr const char* kDial = "connecting to mallory at ";

// A seed fill whose node id is smaller, or larger, than `than`.
uint8_t fill_ordered(uint64_t than, bool smaller) {
    for (int fill = 0x70; fill < 0xff; ++fill) {
        const uint64_t id = ScriptedKeys(seed_of(static_cast<uint8_t>(fill))).node_id();
        if ((id < than) == smaller) return static_cast<uint8_t>(fill);
    }
    ADD_FAILURE() << "no seed fill gives that order";
    return 0;
}

// The transport under test and mallory, the scripted peer it dials.
struct HostAndPeer {
    HostAndPeer(bool host_smaller, uint32_t caps)
        : host(0x11, "host", options_on(discovery.port())),
          fill(fill_ordered(host.node_id(), !host_smaller)),
          peer(fill, caps) {}

    // One tick of the host, then mallory served (or stalling), with an
    // announce of hers each second of the host's clock while she announces.
    void step(const AnsweringPeer::OnOpen& on_open = {}) {
        if (announcing && host.transport->elapsed() >= next_announce) {
            EXPECT_TRUE(peer.announce(discovery.port()));
            next_announce += 1.0;
        }
        host.tick(kTick);
        if (stalled) {
            peer.stall();
        } else {
            peer.serve(on_open);
        }
    }
    // Steps until `done` holds, for at most `seconds` of the host's clock.
    bool step_until(const std::function<bool()>& done, double seconds, const AnsweringPeer::OnOpen& on_open = {}) {
        const double until = host.transport->elapsed() + seconds;
        while (!done()) {
            if (host.transport->elapsed() >= until) return false;
            step(on_open);
        }
        return true;
    }
    size_t dials() const { return host.record.count_logs(kDial); }
    bool established() const { return host.transport->sessions().is_established(peer.node_id()); }
    bool trust_peer() {
        return host.trust_store.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified),
                                                peer.fingerprint(), murmel::TrustState::trusted);
    }
    // The first session: the host finds mallory and dials her, she answers;
    // then she says she comes back at once and ends it.
    bool first_session_ends_to_come_back() {
        bool said = false;
        return step_until([&] { return said && !established(); }, 10.0,
                          [&](AnsweringPeer::Connection& c) {
                              if (said) return;
                              said = true;
                              AnsweringPeer::say_back_and_close(c);
                          });
    }

    kelvane::test_support::HeldUdpPort discovery;
    TransportNode host;
    uint8_t fill;
    AnsweringPeer peer;
    bool announcing = true;
    bool stalled = false;
    double next_announce = 0.0;
};

// ---- a peer that says it comes back on every session ----

struct GoodbyeLoopCase {
    const char* name;
    uint32_t caps;
    bool host_smaller;
    bool trusted;      // the host trusts mallory and wrote her ten texts she never acknowledges
    bool host_dials;   // the rule makes the host the one that dials her back
    size_t min_dials;  // in twenty seconds of the host's clock
    size_t max_dials;
};

class GoodbyeLoop : public testing::TestWithParam<GoodbyeLoopCase> {};

// Dialled at once the first time, then after 2, 4 and 8 seconds: 0, 0, 2, 6
// and 14 s, five dials at most in twenty seconds. Waited for, ten seconds each
// time, then dialled after the 2 seconds of a lost link: 0 and 12 s.
TEST_P(GoodbyeLoop, APeerThatSaysItComesBackOnEverySessionIsNotDialledInALoop) {
    const GoodbyeLoopCase& c = GetParam();
    HostAndPeer w(c.host_smaller, c.caps);
    ASSERT_TRUE(w.host.start());
    std::vector<uint64_t> texts;
    if (c.trusted) {
        ASSERT_TRUE(w.trust_peer());
        // Written on the first session, from its notice: they go on it, and
        // again on every session after it.
        w.host.on_notice = [&](const std::string& notice) {
            if (notice != "Connected to mallory." || !texts.empty()) return;
            for (int i = 1; i <= 10; ++i) texts.push_back(w.host.send_text(w.peer.node_id(), "t" + std::to_string(i)));
        };
    }
    w.step_until([] { return false; }, 20.0, AnsweringPeer::say_back_and_close);

    const size_t dials = w.dials();
    EXPECT_GE(dials, c.min_dials) << "mallory is still dialled";
    EXPECT_LE(dials, c.max_dials);
    EXPECT_LE(w.peer.dials(), dials);
    // The refused dial at once is said once, not once per session.
    EXPECT_EQ(w.host.record.count_logs("ended another session to make it again within a minute"),
              c.host_dials ? 1u : 0u);
    // A bounded number of lines per dial.
    EXPECT_LE(w.host.record.logs.size(), 20 * c.max_dials + 20);
    if (c.trusted) {
        ASSERT_EQ(texts.size(), 10u);
        // Each session takes the ten once.
        EXPECT_LE(w.peer.sealed_frames(), 10 * dials);
        for (uint64_t id : texts) EXPECT_EQ(w.host.record.states_of(id), std::vector<int32_t>{murmel::kDeliverySent});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, GoodbyeLoop,
    testing::Values(GoodbyeLoopCase{"AStrangerTheHostDials", murmel::kProtocolCaps, true, false, true, 3, 6},
                    GoodbyeLoopCase{"ATrustedPeerTheHostDials", murmel::kProtocolCaps, true, true, true, 3, 6},
                    GoodbyeLoopCase{"AStrangerThatDialsByTheRule", murmel::kProtocolCaps, false, false, false, 2, 3},
                    GoodbyeLoopCase{"AStrangerOfAnEarlierMurmel", kCapsBeforeOneDialler, true, false, false, 2, 3}),
    [](const testing::TestParamInfo<GoodbyeLoopCase>& param) { return std::string(param.param.name); });

// ---- what is written in the gap, when the peer does not come back ----

struct GapBoundCase {
    const char* name;
    bool host_dials;  // mallory follows the rule and the host dials her; else she is of an earlier murmel
    bool stranger;    // someone who knows her public key sends a hello in her name every five seconds
};

class GapBound : public testing::TestWithParam<GapBoundCase> {};

// Mallory says she comes back, then stalls: she answers nothing and
// announces no more. What the host writes to her meanwhile turns Failed at
// most ten seconds after the close, whether or not the host dialled her, and
// whatever handshakes in her name are still pending then.
TEST_P(GapBound, WhatIsWrittenInTheGapFailsTenSecondsAfterTheCloseUnlessASessionIsEstablished) {
    const GapBoundCase& c = GetParam();
    HostAndPeer w(c.host_dials, c.host_dials ? murmel::kProtocolCaps : kCapsBeforeOneDialler);
    ASSERT_TRUE(w.host.start());
    ASSERT_TRUE(w.first_session_ends_to_come_back());
    const double closed_at = w.host.transport->elapsed();
    w.stalled = true;
    w.announcing = false;

    std::vector<uint64_t> texts;
    for (int i = 1; i <= 3; ++i) {
        texts.push_back(w.host.send_text(w.peer.node_id(), "are you there " + std::to_string(i)));
        EXPECT_EQ(w.host.last_outcome, murmel::SendOutcome::sent);
    }
    std::vector<WireSocket> strangers;
    double next_hello = closed_at;
    auto all_failed = [&] {
        for (uint64_t id : texts) {
            const std::vector<int32_t> states = w.host.record.states_of(id);
            if (states.empty() || states.back() != murmel::kDeliveryFailed) return false;
        }
        return true;
    };
    size_t pending_at_failure = 0;
    ASSERT_TRUE(w.step_until(
        [&] {
            if (c.stranger && w.host.transport->elapsed() >= next_hello) {
                // Her public key travels in the clear; the stranger has no secret to finish with.
                strangers.push_back(WireSocket::connect_to(w.host.transport->listen_port()));
                const ScriptedInitiator impostor(w.peer.seed());
                EXPECT_TRUE(strangers.back().send_frame(FrameType::auth_hello,
                                                        murmel::build_auth_hello(impostor.hello("mallory"))));
                next_hello += 5.0;
            }
            pending_at_failure = inspect(w.host.transport->sessions()).pending_inbound();
            return all_failed();
        },
        40.0))
        << "still Sent after forty seconds";

    EXPECT_LE(w.host.transport->elapsed() - closed_at, PeerConnections::kComingBackSeconds + 2 * kTick);
    for (uint64_t id : texts) {
        EXPECT_EQ(w.host.record.states_of(id), (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryFailed}));
    }
    EXPECT_EQ(w.host.record.count_logs("did not come back: 3 message(s) written meanwhile failed"), 1u);
    // The first dial, then one more when the rule has the host dial her back.
    EXPECT_EQ(w.dials(), c.host_dials ? 2u : 1u);
    if (c.stranger) {
        // The stranger's hellos were answered, and one was still pending when the texts failed.
        EXPECT_GE(w.host.record.count_logs("auth_response_sent candidate=mallory"), 2u);
        EXPECT_GE(pending_at_failure, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, GapBound,
                         testing::Values(GapBoundCase{"TheHostWaits", false, false},
                                         GapBoundCase{"TheHostWaitsWhileAStrangerSaysHello", false, true},
                                         GapBoundCase{"TheHostDialsAStalledPeer", true, false},
                                         GapBoundCase{"TheHostDialsAStalledPeerWhileAStrangerSaysHello", true, true}),
                         [](const testing::TestParamInfo<GapBoundCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- which side dials ----

struct WhoDialsCase {
    const char* name;
    uint32_t caps;
    bool host_smaller;
    bool host_dials;
};

class WhoDials : public testing::TestWithParam<WhoDialsCase> {};

// After mallory's goodbye that says she comes back, one side dials: the one
// with the smaller node id when she follows that rule, she herself when she
// is of an earlier murmel (which dials at once, whichever side it is). The
// other waits, and what the host writes meanwhile goes on the one new session.
TEST_P(WhoDials, OnlyTheSideTheRuleNamesDialsAndTheOneNewSessionCarriesTheGap) {
    const WhoDialsCase& c = GetParam();
    HostAndPeer w(c.host_smaller, c.caps);
    ASSERT_TRUE(w.host.start());
    ASSERT_TRUE(w.trust_peer());
    ASSERT_TRUE(w.first_session_ends_to_come_back());
    const uint64_t gap = w.host.send_text(w.peer.node_id(), "in the gap");
    EXPECT_EQ(w.host.last_outcome, murmel::SendOutcome::sent);

    std::optional<ScriptedSession> dialled_in;
    if (c.host_dials) {
        ASSERT_TRUE(w.step_until([&] { return w.established(); }, 5.0));
        EXPECT_EQ(w.dials(), 2u);
        ASSERT_TRUE(w.step_until([&] { return w.peer.sealed_frames() >= 1; }, 5.0)) << "the gap text never went";
    } else {
        // Three seconds of waiting: no dial, and the text is still Sent.
        w.step_until([] { return false; }, 3.0);
        EXPECT_EQ(w.dials(), 1u);
        EXPECT_EQ(w.host.record.states_of(gap), std::vector<int32_t>{murmel::kDeliverySent});
        // Mallory dials.
        dialled_in.emplace(
            w.host.transport->listen_port(), [&](double) { w.step(); }, w.fill);
        murmel::AuthHello hello = dialled_in->peer.hello("mallory");
        hello.caps = c.caps;
        ASSERT_TRUE(dialled_in->hello_and_response(hello));
        ASSERT_TRUE(dialled_in->peer.establish(true));
        ASSERT_TRUE(dialled_in->wire.send_frame(FrameType::auth_complete, dialled_in->peer.complete()));
        ASSERT_TRUE(w.step_until([&] { return w.established(); }, 5.0));
        std::optional<WireFrame> frame;
        ASSERT_TRUE(w.step_until(
            [&] {
                frame = dialled_in->wire.poll_frame();
                return frame.has_value() && frame->header.type == FrameType::sealed;
            },
            5.0))
            << "the gap text never went";
    }
    // Some more time: still one session, and nothing was resolved as a duplicate.
    w.step_until([] { return false; }, 1.0);
    EXPECT_EQ(inspect(w.host.transport->sessions()).session_count(), 1u);
    EXPECT_TRUE(w.established());
    EXPECT_EQ(w.host.record.count_logs("duplicate_resolved"), 0u);
    EXPECT_EQ(w.dials(), c.host_dials ? 2u : 1u);
    for (int32_t state : w.host.record.states_of(gap)) EXPECT_NE(state, murmel::kDeliveryFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, WhoDials,
    testing::Values(WhoDialsCase{"TheHostHasTheSmallerNodeId", murmel::kProtocolCaps, true, true},
                    WhoDialsCase{"ThePeerHasTheSmallerNodeId", murmel::kProtocolCaps, false, false},
                    WhoDialsCase{"ThePeerIsOfAnEarlierMurmel", kCapsBeforeOneDialler, true, false}),
    [](const testing::TestParamInfo<WhoDialsCase>& param) { return std::string(param.param.name); });

}  // namespace
