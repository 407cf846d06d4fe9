// Peers that loop, against a transport on its own clock: one that ends every
// session as soon as it is established, one that answers every dial with a
// goodbye, an address that announces a new node id every two seconds, and a
// stranger whose hello names a peer that left. None of them fills the log,
// makes the transport dial in a loop or keeps a message Sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/discovery/peer_connections.h"
#include "murmel/transport/log_budget.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/net/tcp_socket.h"
#include "murmel/transport/net/udp_socket.h"
#include "murmel/transport/support/answering_peer.h"
#include "murmel/transport/support/clocked_host.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/session_inspection.h"
#include "murmel/transport/support/test_identity.h"
#include "murmel/transport/support/transport_node.h"
#include "tests/support/held_ports.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace net = kelvane::plugin::murmel::net;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using murmel::LogBudget;
using murmel::PeerConnections;

constexpr double kLoopTick = ClockedHost::kTick;
constexpr const char* kDialLine = "connecting to ";

struct LoopHost : ClockedHost {
    size_t dials() const { return node.record.count_logs(kDialLine); }
};

// ---- a peer that ends each session at once ----

struct EndsAtOnceCase {
    const char* name;
    bool says_back;
};

class EndsAtOnce : public testing::TestWithParam<EndsAtOnceCase> {};

// Fifty sessions dialled in and ended as soon as they were established: the
// log keeps the first sessions of the minute whole, within the budget of
// what strangers make the host write, and, once the minute is over, one line
// with how many more there were and how they ended.
TEST_P(EndsAtOnce, APeerThatEndsEverySessionAtOnceDoesNotFillTheLog) {
    constexpr size_t kSessions = LogBudget::kLinesPerMinute / LogBudget::kLinesPerSession + 20;
    LoopHost host;
    ASSERT_TRUE(host.node.start());
    const size_t before = host.node.record.logs.size() + host.node.record.notices.size();
    const std::string goodbye = GetParam().says_back ? murmel::build_goodbye_reconnect() : std::string("{}");
    for (size_t i = 0; i < kSessions; ++i) {
        ScriptedSession session(
            host.node.transport->listen_port(), [&](double) { host.tick(); }, 0x71);
        session.established = [&](uint64_t id) { return host.node.transport->sessions().is_established(id); };
        ASSERT_TRUE(session.establish()) << "session " << i;
        const uint64_t node = session.peer.node_id();
        ASSERT_TRUE(session.wire.send_frame(FrameType::goodbye, goodbye));
        session.wire.close();
        ASSERT_TRUE(host.tick_until([&] { return !host.node.transport->sessions().has_session(node); }, 5.0));
    }
    ASSERT_LT(host.now(), murmel::MinuteTally<std::string>::kWindowSeconds) << "the loop outlasted the minute";
    // The first sessions of the minute whole, their notices with them, and
    // the host's own few lines.
    const size_t written = host.node.record.logs.size() + host.node.record.notices.size() - before;
    EXPECT_LE(written, LogBudget::kLinesPerMinute + 16);
    const size_t logged = host.node.record.count_logs("] inbound_accepted");
    EXPECT_EQ(host.node.record.count_logs("] session_closed"), logged);
    EXPECT_EQ(host.notices("Connected to "), logged);
    EXPECT_EQ(host.notices("Lost connection to "), logged);
    EXPECT_GE(logged, 1u);

    // The minute ends: what was left out is said once.
    host.tick_for(murmel::MinuteTally<std::string>::kWindowSeconds);
    const std::string ended = GetParam().says_back ? "goodbye_reconnect " : "goodbye_received ";
    EXPECT_EQ(host.node.record.count_logs("were left out of the log within a minute: sessions " +
                                          std::to_string(kSessions - logged) + " (they ended: " + ended +
                                          std::to_string(kSessions - logged) + ")"),
              1u);
    EXPECT_EQ(host.node.record.count_logs("; from 127.0.0.1 "), 1u);
}

INSTANTIATE_TEST_SUITE_P(Peers, EndsAtOnce,
                         testing::Values(EndsAtOnceCase{"SayingItComesBack", true},
                                         EndsAtOnceCase{"WithAPlainGoodbye", false}),
                         [](const testing::TestParamInfo<EndsAtOnceCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- a peer that answers every dial with a goodbye ----

struct AnswersWithGoodbyeCase {
    const char* name;
    double session_seconds;  // how long she keeps each session before her goodbye
    size_t min_dials;        // in sixty seconds of the host's clock
    size_t max_dials;
};

class AnswersWithGoodbye : public testing::TestWithParam<AnswersWithGoodbyeCase> {};

// Ended at once, her sessions leave the waits growing: dialled at 0, 2, 6, 14,
// 30 and 60 s. Sessions that last leave the host dialling her again two
// seconds after each.
TEST_P(AnswersWithGoodbye, OnlyASessionThatLastedStartsTheWaitsAgain) {
    const AnswersWithGoodbyeCase& c = GetParam();
    LoopHost host;
    ASSERT_TRUE(host.node.start());
    AnsweringPeer peer(0x72, murmel::kProtocolCaps);
    std::vector<std::pair<double, AnsweringPeer::Connection*>> open;
    double next_announce = 0.0;
    host.tick_until(
        [&] {
            if (host.now() >= next_announce) {
                EXPECT_TRUE(peer.announce(host.discovery.port()));
                next_announce += 1.0;
            }
            for (auto& [since, connection] : open) {
                if (connection != nullptr && host.now() - since >= c.session_seconds) {
                    EXPECT_TRUE(connection->wire.send_frame(FrameType::goodbye, "{}"));
                    connection->wire.close();
                    connection = nullptr;
                }
            }
            peer.serve([&](AnsweringPeer::Connection& connection) {
                if (c.session_seconds > 0.0) {
                    open.emplace_back(host.now(), &connection);
                    return;
                }
                EXPECT_TRUE(connection.wire.send_frame(FrameType::goodbye, "{}"));
                connection.wire.close();
            });
            return false;
        },
        60.0);
    EXPECT_GE(host.dials(), c.min_dials);
    EXPECT_LE(host.dials(), c.max_dials);
}

INSTANTIATE_TEST_SUITE_P(Peers, AnswersWithGoodbye,
                         testing::Values(AnswersWithGoodbyeCase{"AtOnce", 0.0, 4, 7},
                                         AnswersWithGoodbyeCase{"AfterSixSeconds", 6.0, 6, 9}),
                         [](const testing::TestParamInfo<AnswersWithGoodbyeCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- new node ids from one address ----

// An address that announces a new node id every two seconds, at a port that
// takes each connection and closes it, is dialled at most the budget's
// times a minute; the log says how many more it would have had.
TEST(NewIdentities, OneAddressAnnouncingNewNodeIdsIsDialledWithinItsBudget) {
    LoopHost host;
    ASSERT_TRUE(host.node.start());
    net::SocketHandle listener = net::tcp_listen(0, 64);
    ASSERT_TRUE(listener.valid());
    const uint16_t port = net::local_port(listener);
    net::SocketHandle udp = net::udp_open_broadcast(0);
    ASSERT_TRUE(udp.valid());
    uint64_t node = 0x5000;
    double next_identity = 0.0;
    double next_announce = 0.0;
    size_t taken = 0;
    host.tick_until(
        [&] {
            if (host.now() >= next_identity) {
                ++node;
                next_identity += 2.0;
            }
            if (host.now() >= next_announce) {
                const std::string text = R"({"caps":15,"magic":"KM","name":"someone","node_id":)" +
                                         std::to_string(node) + R"(,"tcp_port":)" + std::to_string(port) + R"(,"v":1})";
                EXPECT_TRUE(net::udp_send_to(udp, *net::parse_ipv4("127.0.0.1"), host.discovery.port(), text.data(),
                                             text.size()));
                next_announce += 0.5;
            }
            while (auto accepted = net::tcp_accept(listener)) ++taken;
            return false;
        },
        60.0);
    EXPECT_LE(host.dials(), PeerConnections::kUnprovenDialsPerMinute);
    EXPECT_GE(host.dials(), PeerConnections::kUnprovenDialsPerMinute / 2) << "the address is still dialled";
    EXPECT_LE(taken, host.dials());
    EXPECT_EQ(host.node.record.count_logs("127.0.0.1: 20 dials within a minute"), 1u);
    host.tick_for(2.0);
    EXPECT_EQ(host.node.record.count_logs("more dials within the minute to node ids it announced were not made"), 1u);
}

// ---- a stranger's hello in the name of a peer that left ----

struct StrangerCase {
    const char* name;
    bool closes;  // the stranger closes its socket; else it lets its handshake run out
};

class StrangersHello : public testing::TestWithParam<StrangerCase> {};

// bob leaves with a plain goodbye. Fifteen seconds later a stranger sends a
// hello with bob's public key: a text written to bob then is Sent, and Failed
// with the others' notice once the stranger has gone, or at the latest ten
// seconds after it was written.
TEST_P(StrangersHello, AHandshakeThatOnlyNamesThePeerKeepsNoTextSent) {
    const StrangerCase& c = GetParam();
    LoopHost host;
    ASSERT_TRUE(host.node.start());
    ScriptedSession bob(
        host.node.transport->listen_port(), [&](double) { host.tick(); }, 0x73);
    bob.established = [&](uint64_t id) { return host.node.transport->sessions().is_established(id); };
    ASSERT_TRUE(bob.establish());
    const uint64_t bob_id = bob.peer.node_id();
    ASSERT_TRUE(bob.wire.send_frame(FrameType::goodbye, "{}"));
    bob.wire.close();
    ASSERT_TRUE(host.tick_until([&] { return !host.node.transport->sessions().has_session(bob_id); }, 5.0));
    host.tick_for(15.0);

    WireSocket stranger = WireSocket::connect_to(host.node.transport->listen_port());
    const ScriptedInitiator impostor(seed_of(0x73));
    ASSERT_TRUE(stranger.send_frame(FrameType::auth_hello, murmel::build_auth_hello(impostor.hello("bob"))));
    ASSERT_TRUE(
        host.tick_until([&] { return host.node.record.count_logs("auth_response_sent candidate=bob") == 1; }, 5.0));
    const uint64_t text = host.node.send_text(bob_id, "are you there");
    EXPECT_EQ(host.node.last_outcome, murmel::SendOutcome::sent);
    const double written_at = host.now();
    if (c.closes) {
        host.tick_for(0.5);
        stranger.close();
    }
    const auto failed = [&] {
        const std::vector<int32_t> states = host.node.record.states_of(text);
        return !states.empty() && states.back() == murmel::kDeliveryFailed;
    };
    ASSERT_TRUE(host.tick_until(failed, 40.0)) << "still Sent forty seconds after it was written";
    EXPECT_LE(host.now() - written_at, c.closes ? 1.0 : PeerConnections::kComingBackSeconds + 2 * kLoopTick);
    EXPECT_EQ(host.node.record.states_of(text), (std::vector<int32_t>{murmel::kDeliverySent, murmel::kDeliveryFailed}));
    EXPECT_EQ(host.node.record.count_logs("was not connected: 1 message(s) written while a connection was being made"),
              1u);
    // With no stranger about, the next is Failed at once, once the stranger's handshake is over.
    if (!c.closes) stranger.close();
    ASSERT_TRUE(host.tick_until([&] { return inspect(host.node.transport->sessions()).pending_inbound() == 0; },
                                murmel::SessionLimits{}.handshake_timeout));
    host.node.send_text(bob_id, "still there?");
    EXPECT_EQ(host.node.last_outcome, murmel::SendOutcome::not_connected);
}

INSTANTIATE_TEST_SUITE_P(Peers, StrangersHello,
                         testing::Values(StrangerCase{"WhoCloses", true}, StrangerCase{"WhoLetsItRunOut", false}),
                         [](const testing::TestParamInfo<StrangerCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
