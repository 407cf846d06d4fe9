// What peers that loop cost a transport over twenty seconds of its clock
// (the dials also over a minute): the sessions they make, the log lines the
// transport writes and the dials it makes. Each case runs once against
// scripted peers on loopback; the figures are counters, not times.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/net/ipv4.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/net/tcp_socket.h"
#include "murmel/transport/net/udp_socket.h"
#include "tests/murmel/transport/support/answering_peer.h"
#include "tests/murmel/transport/support/scripted_session.h"
#include "tests/murmel/transport/support/test_identity.h"
#include "tests/murmel/transport/support/transport_node.h"
#include "tests/murmel/transport/support/wire_socket.h"
#include "tests/support/held_ports.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
namespace net = kelvane::plugin::murmel::net;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using murmel_testkit::AnsweringPeer;
using murmel_testkit::ScriptedSession;
using murmel_testkit::TransportNode;

constexpr double kTick = 0.02;
constexpr double kSeconds = 20.0;
constexpr const char* kDial = "connecting to ";

// Announces stay on this machine: the benchmark never broadcasts beyond loopback.
const bool kLoopbackOnly = [] { return setenv("KELVANE_MURMEL_BROADCAST", "127.255.255.255", 1) == 0; }();

struct Figures {
    size_t sessions = 0;
    size_t failed_texts = 0;
    size_t texts = 0;
};

struct Host {
    Host() : node(0x11, "host", murmel_testkit::options_on(discovery.port())) {}
    bool start() { return kLoopbackOnly && node.start(); }
    double now() const { return node.transport->elapsed(); }
    void report(benchmark::State& state, const Figures& figures) const {
        state.counters["sessions"] = static_cast<double>(figures.sessions);
        // The application logs each notice too ("transport: Connected to bob.").
        state.counters["log_lines"] = static_cast<double>(node.record.logs.size() + node.record.notices.size());
        state.counters["dials"] = static_cast<double>(node.record.count_logs(kDial));
        if (figures.texts != 0) {
            state.counters["texts"] = static_cast<double>(figures.texts);
            state.counters["texts_failed"] = static_cast<double>(figures.failed_texts);
        }
    }

    kelvane::test_support::HeldUdpPort discovery;
    TransportNode node;
};

// Peers that dial the host and end each session as soon as it is
// established, with a goodbye that says they come back or a plain one.
void dialling_loop(benchmark::State& state, int peers, bool says_back) {
    for (auto _ : state) {
        Host host;
        if (!host.start()) {
            state.SkipWithError("the transport did not start");
            return;
        }
        Figures figures;
        const auto tick = [&](double) { host.node.tick(kTick); };
        while (host.now() < kSeconds) {
            for (int p = 0; p < peers; ++p) {
                ScriptedSession session(host.node.transport->listen_port(), tick, static_cast<uint8_t>(0x70 + p));
                session.established = {};
                if (!session.establish()) continue;
                ++figures.sessions;
                static_cast<void>(session.wire.send_frame(
                    FrameType::goodbye, says_back ? murmel::build_goodbye_reconnect() : std::string("{}")));
                session.wire.close();
                host.node.tick(kTick);
            }
        }
        host.report(state, figures);
    }
}

// A peer the host finds and dials, that answers every dial with a plain goodbye.
void goodbye_answers(benchmark::State& state, double seconds) {
    for (auto _ : state) {
        Host host;
        if (!host.start()) {
            state.SkipWithError("the transport did not start");
            return;
        }
        AnsweringPeer peer(0x71, murmel::kProtocolCaps, "mallory");
        Figures figures;
        double next_announce = 0.0;
        while (host.now() < seconds) {
            if (host.now() >= next_announce) {
                static_cast<void>(peer.announce(host.discovery.port()));
                next_announce += 1.0;
            }
            host.node.tick(kTick);
            peer.serve([&](AnsweringPeer::Connection& c) {
                ++figures.sessions;
                static_cast<void>(c.wire.send_frame(FrameType::goodbye, "{}"));
                c.wire.close();
            });
        }
        host.report(state, figures);
    }
}

// Someone announcing a new node id every two seconds from one address, at a
// port that takes each connection and says nothing.
void new_identities(benchmark::State& state, double seconds) {
    for (auto _ : state) {
        Host host;
        if (!host.start()) {
            state.SkipWithError("the transport did not start");
            return;
        }
        net::SocketHandle listener = net::tcp_listen(0, 64);
        const uint16_t port = net::local_port(listener);
        net::SocketHandle udp = net::udp_open_broadcast(0);
        std::vector<net::SocketHandle> taken;
        uint64_t node = 0x5000;
        double next_identity = 0.0;
        double next_announce = 0.0;
        Figures figures;
        while (host.now() < seconds) {
            if (host.now() >= next_identity) {
                ++node;
                next_identity += 2.0;
            }
            if (host.now() >= next_announce) {
                const std::string text = R"({"caps":15,"magic":"KM","name":"someone","node_id":)" +
                                         std::to_string(node) + R"(,"tcp_port":)" + std::to_string(port) + R"(,"v":1})";
                static_cast<void>(net::udp_send_to(udp, *net::parse_ipv4("127.0.0.1"), host.discovery.port(),
                                                   text.data(), text.size()));
                next_announce += 0.5;
            }
            host.node.tick(kTick);
            // Each connection taken and closed at once, as a refusing host's.
            while (auto accepted = net::tcp_accept(listener)) ++figures.sessions;
        }
        host.report(state, figures);
    }
}

// bob leaves with a plain goodbye; fifteen seconds later a stranger sends one
// hello with his public key and closes; a text written to bob meanwhile.
void stranger_hello(benchmark::State& state) {
    for (auto _ : state) {
        Host host;
        if (!host.start()) {
            state.SkipWithError("the transport did not start");
            return;
        }
        Figures figures;
        const auto tick = [&](double) { host.node.tick(kTick); };
        ScriptedSession bob(host.node.transport->listen_port(), tick, 0x72);
        bob.established = {};
        if (bob.establish()) ++figures.sessions;
        for (int i = 0; i < 10; ++i) host.node.tick(kTick);
        static_cast<void>(bob.wire.send_frame(FrameType::goodbye, "{}"));
        bob.wire.close();
        const double left_at = host.now();
        while (host.now() < left_at + 15.0) host.node.tick(kTick);
        murmel_testkit::WireSocket stranger =
            murmel_testkit::WireSocket::connect_to(host.node.transport->listen_port());
        const murmel_testkit::ScriptedInitiator impostor(murmel_testkit::seed_of(0x72));
        static_cast<void>(stranger.send_frame(FrameType::auth_hello, murmel::build_auth_hello(impostor.hello("bob"))));
        for (int i = 0; i < 10; ++i) host.node.tick(kTick);
        const uint64_t text = host.node.send_text(bob.peer.node_id(), "are you there");
        ++figures.texts;
        for (int i = 0; i < 5; ++i) host.node.tick(kTick);
        stranger.close();
        while (host.now() < left_at + 15.0 + kSeconds) host.node.tick(kTick);
        const std::vector<int32_t> states = host.node.record.states_of(text);
        if (!states.empty() && states.back() == murmel::kDeliveryFailed) ++figures.failed_texts;
        host.report(state, figures);
    }
}

void BM_OnePeerEndsEachSessionSayingItComesBack(benchmark::State& state) {
    dialling_loop(state, 1, true);
}
void BM_OnePeerEndsEachSessionWithAPlainGoodbye(benchmark::State& state) {
    dialling_loop(state, 1, false);
}
void BM_TwoPeersEndEachSessionSayingTheyComeBack(benchmark::State& state) {
    dialling_loop(state, 2, true);
}
// The dials also over a minute, as the seconds argument says.
void BM_APeerAnswersEveryDialWithAGoodbye(benchmark::State& state) {
    goodbye_answers(state, static_cast<double>(state.range(0)));
}
void BM_ANewIdentityEveryTwoSecondsFromOneAddress(benchmark::State& state) {
    new_identities(state, static_cast<double>(state.range(0)));
}
void BM_AStrangersHelloInTheNameOfAPeerThatLeft(benchmark::State& state) {
    stranger_hello(state);
}

BENCHMARK(BM_OnePeerEndsEachSessionSayingItComesBack)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePeerEndsEachSessionWithAPlainGoodbye)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPeersEndEachSessionSayingTheyComeBack)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_APeerAnswersEveryDialWithAGoodbye)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ANewIdentityEveryTwoSecondsFromOneAddress)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AStrangersHelloInTheNameOfAPeerThatLeft)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
