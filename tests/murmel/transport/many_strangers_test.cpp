// Strangers that use as many identities and addresses as they like, against a
// transport on its own clock: a new identity for each session, sessions from
// many loopback addresses, handshakes with a bad signature, connections that
// keep the pending handshakes at their bound, a flood of announces with a new
// node id in each, an identity that answers each dial and leaves, and hosts
// that share one IP. Whatever they do, what they make the host write stays
// within one budget, the discovery table keeps room for a real peer, the
// dials per address stay few, and real peers are neither left out of the log
// nor held back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/discovery/dial_budget.h"
#include "murmel/transport/log_budget.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/net/udp_socket.h"
#include "murmel/transport/support/answering_peer.h"
#include "murmel/transport/support/clocked_host.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/session_inspection.h"
#include "murmel/transport/support/test_identity.h"
#include "murmel/transport/support/transport_node.h"
#include "murmel/transport/support/wire_socket.h"
#include "tests/support/held_ports.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace net = kelvane::plugin::murmel::net;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using murmel::DialBudget;
using murmel::LogBudget;

constexpr double kStrangersMinute = LogBudget::kWindowSeconds;
// The host's own lines within a minute: its status line every five seconds.
constexpr size_t kHostLinesPerMinute = 16;

struct StrangersHost : ClockedHost {
    // Every line written: the transport's, and its notices, which the
    // application logs each.
    size_t lines() const { return node.record.logs.size() + node.record.notices.size(); }
    size_t count_logs(const std::string& fragment) const { return node.record.count_logs(fragment); }
    bool has_session(uint64_t node_id) const { return node.transport->sessions().has_session(node_id); }
    bool established(uint64_t node_id) const { return node.transport->sessions().is_established(node_id); }
    // The one line a minute over says what was left out.
    std::string summary() const {
        std::string found;
        for (const auto& line : node.record.logs) {
            if (line.find("were left out of the log within a minute") != std::string::npos) found = line;
        }
        return found;
    }
};

// A scripted peer with the identity of `seed` that dials the host from
// `from`, completes its handshake, says goodbye and leaves.
bool visit_host(StrangersHost& host, const std::array<uint8_t, 32>& seed, const std::string& from = {}) {
    ScriptedSession session(
        host.port(), [&](double) { host.tick(); }, seed, from);
    session.established = [&](uint64_t id) { return host.established(id); };
    if (!session.establish()) return false;
    const uint64_t id = session.peer.node_id();
    if (!session.wire.send_frame(FrameType::goodbye, "{}")) return false;
    session.wire.close();
    return host.tick_until([&] { return !host.has_session(id); }, 5.0);
}

// A minute of the host's clock is over: its lines were counted in it.
void finish_strangers_minute(StrangersHost& host, double started_at) {
    host.tick_for(started_at + kStrangersMinute + 1.0 - host.now());
}

// ---- what strangers make the host write ----

struct ManyStrangersCase {
    const char* name;
    size_t identities;  // a new one for each session when as many as the sessions
    size_t addresses;   // loopback addresses the sessions come from, in turn
};

class StrangerSessions : public testing::TestWithParam<ManyStrangersCase> {};

// 120 sessions within a minute, with a new identity for each or from 39
// addresses in turn: the log takes at most the budget's lines of them, whole
// sessions whose openings and closes pair up, and once the minute is over one
// line says what was left out. A trusted peer that comes after them is
// logged whole.
TEST_P(StrangerSessions, WhatTheyMakeTheHostWriteStaysWithinOneBudget) {
    const ManyStrangersCase& c = GetParam();
    constexpr size_t kSessions = 120;
    StrangersHost host;
    ASSERT_TRUE(host.node.start());
    const size_t before = host.lines();
    const double started_at = host.now();
    for (size_t i = 0; i < kSessions; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i % c.addresses);
        ASSERT_TRUE(visit_host(host, seed_numbered(1000 + i % c.identities), from)) << "session " << i;
    }
    ASSERT_LT(host.now() - started_at, kStrangersMinute) << "the sessions outlasted the minute";
    EXPECT_LE(host.lines() - before, LogBudget::kLinesPerMinute + kHostLinesPerMinute);
    EXPECT_EQ(host.count_logs("] inbound_accepted"), host.count_logs("] session_closed"));
    EXPECT_EQ(host.notices("Connected to "), host.notices("Lost connection to "));
    EXPECT_GE(host.count_logs("] inbound_accepted"), LogBudget::kLinesPerMinute / LogBudget::kLinesPerSession / 2)
        << "the first sessions are logged";

    // A peer the user trusts comes while the budget is spent: its session is
    // logged whole.
    const auto trusted_seed = seed_numbered(7);
    const ScriptedInitiator trusted_keys(trusted_seed);
    ASSERT_TRUE(host.node.trust_store.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified),
                                                      trusted_keys.fingerprint(), murmel::TrustState::trusted));
    const size_t accepted = host.count_logs("] inbound_accepted");
    ASSERT_TRUE(visit_host(host, trusted_seed, "127.0.0.200"));
    EXPECT_EQ(host.count_logs("] inbound_accepted"), accepted + 1);
    EXPECT_EQ(host.count_logs("[peer=127.0.0.200] established verified_fp="), 1u);
    EXPECT_EQ(host.notices("Connected to mallory."), host.notices("Lost connection to mallory."));

    finish_strangers_minute(host, started_at);
    const std::string summary = host.summary();
    EXPECT_NE(summary.find("; from 127.0.0."), std::string::npos) << summary;
    EXPECT_EQ(host.count_logs("were left out of the log within a minute"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Strangers, StrangerSessions,
                         testing::Values(ManyStrangersCase{"ANewIdentityForEachSession", 120, 1},
                                         ManyStrangersCase{"OneIdentityFrom39Addresses", 1, 39}),
                         [](const testing::TestParamInfo<ManyStrangersCase>& param) {
                             return std::string(param.param.name);
                         });

// 200 handshakes whose last step carries a bad signature: each "auth failed"
// line belongs to a session logged whole, and the rest are counted.
TEST(StrangerLines, HandshakesWithABadSignatureShareTheBudget) {
    constexpr size_t kHandshakes = 200;
    StrangersHost host;
    ASSERT_TRUE(host.node.start());
    const size_t before = host.lines();
    const double started_at = host.now();
    for (size_t i = 0; i < kHandshakes; ++i) {
        ScriptedSession session(
            host.port(), [&](double) { host.tick(); }, 0x71);
        ASSERT_TRUE(session.hello_and_response(session.peer.hello())) << i;
        ASSERT_TRUE(
            session.wire.send_frame(FrameType::auth_complete, murmel::build_auth_complete(std::string(128, '0'))));
        ASSERT_TRUE(session.wire.wait_closed(session.pumper())) << i;
    }
    ASSERT_LT(host.now() - started_at, kStrangersMinute);
    EXPECT_LE(host.lines() - before, LogBudget::kLinesPerMinute + kHostLinesPerMinute);
    EXPECT_EQ(host.count_logs("auth failed: initiator signature verification failed"),
              host.count_logs("auth_failed reason=complete_sig_verify_failed"));
    EXPECT_EQ(host.count_logs("] inbound_accepted"), host.count_logs("] session_closed"));
    finish_strangers_minute(host, started_at);
    EXPECT_NE(host.summary().find("auth failures "), std::string::npos) << host.summary();
}

// Fifteen connections hold their handshakes open (others take the place of
// those that run out of time); one more comes and goes for a minute, now
// taken, now refused at the bound.
TEST(StrangerLines, FlippingTheLastPendingHandshakeSharesTheBudget) {
    StrangersHost host;
    ASSERT_TRUE(host.node.start());
    const size_t bound = murmel::SessionLimits{}.max_pending_inbound;
    const auto pending = [&] { return inspect(host.node.transport->sessions()).pending_inbound(); };
    std::vector<WireSocket> held;
    const size_t before = host.lines();
    const double started_at = host.now();
    while (host.now() - started_at < kStrangersMinute - 2.0) {
        // The host takes what waits at its listener in its next tick.
        for (int tries = 0; pending() + 1 < bound && tries < 64; ++tries) {
            held.push_back(WireSocket::connect_to(host.port()));
            ASSERT_TRUE(held.back().valid());
            host.tick();
        }
        WireSocket last = WireSocket::connect_to(host.port());
        // Unless some of the fifteen ran out of time meanwhile: they are replaced first.
        if (!host.tick_until([&] { return pending() == bound; }, 2.0)) continue;
        WireSocket refused = WireSocket::connect_to(host.port());
        ASSERT_TRUE(refused.wait_closed([&] { host.tick(); }));
        last.close();
        ASSERT_TRUE(host.tick_until([&] { return pending() < bound; }, 2.0));
    }
    EXPECT_GE(host.count_logs("inbound_refused pending="), 1u);
    EXPECT_LE(host.lines() - before, LogBudget::kLinesPerMinute + kHostLinesPerMinute);
    finish_strangers_minute(host, started_at);
    EXPECT_NE(host.summary().find("refused connections "), std::string::npos) << host.summary();
}

// ---- announces ----

// Announces of invented node ids from one loopback address.
class AnnounceSender {
public:
    explicit AnnounceSender(const std::string& from) : socket_(udp_socket_from(from)) {}
    bool bound() const { return socket_.valid(); }
    void announce(uint16_t to_port, uint64_t node_id, uint16_t tcp_port) {
        const std::string text = R"({"caps":31,"magic":"KM","name":"flood","node_id":)" + std::to_string(node_id) +
                                 R"(,"tcp_port":)" + std::to_string(tcp_port) + R"(,"v":1})";
        // A flood does not care what arrives.
        static_cast<void>(net::udp_send_to(socket_, *net::parse_ipv4("127.0.0.1"), to_port, text.data(), text.size()));
    }

private:
    net::SocketHandle socket_;
};

// 127.0.0.2 announces 30 new node ids a tick (1,500 a second of the host's
// clock) at a port where nobody listens; a real peer on 127.0.0.1 announces
// every two seconds, each time after the flood's datagrams of that tick. It
// is found and connected at its first announce, as it would be without the
// flood, and the flooding address holds a few entries of the table.
TEST(Announces, ARealPeerIsFoundDuringAFloodOfNewNodeIds) {
    StrangersHost host;
    ASSERT_TRUE(host.node.start());
    AnnounceSender flood("127.0.0.2");
    ASSERT_TRUE(flood.bound());
    AnsweringPeer real(0x72, murmel::kProtocolCaps, "bob");
    uint64_t next_id = 0x100000;
    size_t most_held = 0;
    bool announcing = false;
    double next_announce = 0.0;
    const auto flood_tick = [&] {
        for (int i = 0; i < 30; ++i) flood.announce(host.discovery.port(), next_id++, 9);
        if (announcing && host.now() >= next_announce) {
            EXPECT_TRUE(real.announce(host.discovery.port()));
            next_announce += 2.0;
        }
        host.tick();
        real.serve();
        size_t held = 0;
        for (const auto& [id, peer] : host.node.transport->discovery().peers()) held += peer.ip == "127.0.0.2";
        most_held = std::max(most_held, held);
    };
    // The flood first fills what it can.
    for (int i = 0; i < 100; ++i) flood_tick();
    announcing = true;
    next_announce = host.now();
    const double first_announce = host.now();
    while (!host.established(real.node_id()) && host.now() - first_announce < 30.0) flood_tick();
    const bool found = host.established(real.node_id());
    ASSERT_TRUE(found) << "not found in 30 s of the flood; the table holds "
                       << host.node.transport->discovery().peers().size();
    EXPECT_LE(host.now() - first_announce, 1.0) << "found at its first announce";
    EXPECT_LE(most_held, murmel::DiscoveryLimits{}.max_peers_per_address);
}

// ---- dials ----

// An address that announces a new identity every two seconds, answers each
// dial with a whole handshake and leaves: at most the budget's dials a minute,
// however many of its identities proved themselves.
TEST(Dials, AnIdentityThatAnswersAndLeavesDrawsAtMostTheBudgetFromItsAddress) {
    StrangersHost host;
    ASSERT_TRUE(host.node.start());
    AnsweringPeer stranger(0x73, murmel::kProtocolCaps, "someone");
    uint64_t identity = 5000;
    double next_identity = 0.0;
    double next_announce = 0.0;
    host.tick_until(
        [&] {
            if (host.now() >= next_identity) {
                stranger.become(seed_numbered(identity++));
                next_identity += 2.0;
            }
            if (host.now() >= next_announce) {
                EXPECT_TRUE(stranger.announce(host.discovery.port()));
                next_announce += 0.5;
            }
            stranger.serve([](AnsweringPeer::Connection& connection) { connection.wire.close(); });
            return false;
        },
        kStrangersMinute);
    EXPECT_LE(stranger.dials(), DialBudget::kDialsPerMinute + 2);
    EXPECT_GE(stranger.dials(), DialBudget::kDialsPerMinute / 2) << "the address is still dialled";
}

// 24 hosts on 127.0.0.1, each with a port of its own, that answer and stay:
// all connected within seconds.
TEST(Dials, TwentyFourHostsOnOneAddressAreAllConnectedAtOnce) {
    constexpr size_t kHosts = 24;
    StrangersHost host;
    ASSERT_TRUE(host.node.start());
    std::vector<std::unique_ptr<AnsweringPeer>> peers;
    for (size_t i = 0; i < kHosts; ++i) {
        peers.push_back(std::make_unique<AnsweringPeer>(static_cast<uint8_t>(0x80 + i), murmel::kProtocolCaps,
                                                        "host" + std::to_string(i)));
        ASSERT_NE(peers.back()->port(), 0);
    }
    std::vector<double> next_announce(kHosts);
    for (size_t i = 0; i < kHosts; ++i) next_announce[i] = 2.0 * static_cast<double>(i) / kHosts;
    const auto all_connected = [&] {
        for (const auto& peer : peers) {
            if (!host.established(peer->node_id())) return false;
        }
        return true;
    };
    const bool connected = host.tick_until(
        [&] {
            for (size_t i = 0; i < kHosts; ++i) {
                if (host.now() >= next_announce[i]) {
                    EXPECT_TRUE(peers[i]->announce(host.discovery.port()));
                    next_announce[i] += 2.0;
                }
                peers[i]->serve();
            }
            return all_connected();
        },
        kStrangersMinute);
    size_t established = 0;
    for (const auto& peer : peers) established += host.established(peer->node_id()) ? 1 : 0;
    ASSERT_TRUE(connected) << established << " of " << kHosts << " connected in a minute";
    EXPECT_LE(host.now(), 6.0) << "all connected within a few seconds";
}

}  // namespace
