// A scripted peer that breaks the protocol in one way per case, against a
// real session manager over loopback. Every case must end with the session
// closed for the expected reason, and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/support/hostile_cases.h"
#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/scripted_handshake.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/session_inspection.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;

// The manager under test answers as responder; the script plays the initiator.
struct HostileRun {
    // Members start in declaration order, so node.open() has run before session is built from
    // node.
    HostileRun() : node(0x31, "victim"), opened(node.open()), session(node) {}
    RecordingManager node;
    bool opened;
    ScriptedSession session;
};

class HostilePeer : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePeer, EndsWithItsCloseReason) {
    const HostileCase& c = GetParam();
    HostileRun run;
    ASSERT_TRUE(run.opened);
    // The script gets the session, a way to advance the manager by dt, and a check for whether it
    // has closed a session.
    HostileTarget target{run.session, [&](double dt) { run.node.tick(dt); },
                         [&] { return !run.node.record.closed.empty(); }};
    c.script(target);
    // An ASSERT inside the script ends only the script, so the test stops here rather than running
    // the checks below.
    if (HasFatalFailure()) return;
    // Ticks with the case's own step for up to 200 rounds until the manager reports a close.
    ASSERT_TRUE(pump_until([&] { return !run.node.record.closed.empty(); }, [&] { run.node.tick(c.tick); }, 200))
        << "the session was never closed";
    ASSERT_EQ(run.node.record.closed.size(), 1u);
    EXPECT_EQ(run.node.record.closed[0].reason, c.close_reason);
    // An empty log fragment means the case checks no log line.
    if (*c.log_fragment != '\0') {
        EXPECT_TRUE(run.node.record.logged(c.log_fragment)) << c.log_fragment;
    }
    EXPECT_EQ(inspect(run.node.manager).session_count(), 0u);
    // The peer sees its connection end.
    EXPECT_TRUE(run.session.wire.wait_closed(run.session.pumper(), 500) || !run.session.wire.valid());
}

// One test per entry of hostile_cases(), each named by the case's name.
INSTANTIATE_TEST_SUITE_P(Table, HostilePeer, testing::ValuesIn(hostile_cases()),
                         [](const testing::TestParamInfo<HostileCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(HostilePeerFailures, SignatureFailureIsReportedToTheOwner) {
    HostileRun run;
    ASSERT_TRUE(run.session.hello_and_response(run.session.peer.hello()));
    // Flipping the top bit of the first transcript byte leaves the peer's auth_complete
    // inconsistent with what the manager holds, so verification must fail with that exact message,
    // and no established or lost report may follow.
    run.session.peer.transcript[0] ^= 0x80;
    run.session.wire.send_frame(FrameType::auth_complete, run.session.peer.complete());
    ASSERT_TRUE(pump_until([&] { return !run.node.record.closed.empty(); }, run.session.pumper()));
    EXPECT_EQ(run.node.record.auth_failed, std::vector<std::string>{"initiator signature verification failed"});
    EXPECT_TRUE(run.node.record.established.empty());
    EXPECT_TRUE(run.node.record.lost.empty());
}

TEST(HostilePeerFailures, ControlCharactersInTheHelloNameNeverReachTheLog) {
    HostileRun run;
    // The name holds an escape, a newline, a DEL and the two-byte UTF-8 form of a C1 control. Per
    // the expected line, the first three vanish and the C1 control becomes the replacement
    // character EF BF BD, leaving "eve[2Jforged line" followed by the replacement character and
    // "!".
    ASSERT_TRUE(run.session.hello_and_response(run.session.peer.hello("eve\x1b[2J\nforged line\x7f\xc2\x9b!")));
    ASSERT_TRUE(run.node.record.logged("] auth_response_sent candidate=eve[2Jforged line\xef\xbf\xbd!"));
    ASSERT_TRUE(run.session.peer.establish(true));
    run.session.wire.send_frame(FrameType::auth_complete, run.session.peer.complete());
    ASSERT_TRUE(pump_until([&] { return !run.node.record.established.empty(); }, run.session.pumper()));
    EXPECT_EQ(run.node.record.established[0].name, "eve[2Jforged line\xef\xbf\xbd!");
}

TEST(HostilePeerFailures, AHugeHelloNameIsCutInTheLogAndCappedAsAName) {
    HostileRun run;
    ASSERT_TRUE(run.opened);
    // A 60000-byte name must become a 48-character name both in the established report and in the
    // stored peer proof, and no log line may exceed 255 characters.
    ASSERT_TRUE(run.session.hello_and_response(run.session.peer.hello(std::string(60000, 'n'))));
    ASSERT_TRUE(run.session.peer.establish(true));
    run.session.wire.send_frame(FrameType::auth_complete, run.session.peer.complete());
    ASSERT_TRUE(pump_until([&] { return !run.node.record.established.empty(); }, run.session.pumper()));
    EXPECT_EQ(run.node.record.established[0].name, std::string(48, 'n'));
    const std::shared_ptr<const murmel::PeerProof> peer = run.node.manager.peer(run.session.peer.node_id());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->name, std::string(48, 'n'));
    ASSERT_FALSE(run.node.record.logs.empty());
    for (const auto& line : run.node.record.logs) EXPECT_LE(line.size(), 255u) << line.substr(0, 80);
}

TEST(HostilePeerFailures, ConnectToAReservedNodeIdIsLoggedOnce) {
    RecordingManager node(0x31, "node");
    // The target id lies above kFirstTemporaryKey, so the manager refuses it: no session is
    // created and exactly one log line names the reserved id.
    node.manager.connect("127.0.0.1", 9, murmel::kFirstTemporaryKey + 5);
    node.take_events();
    EXPECT_FALSE(node.manager.has_session(murmel::kFirstTemporaryKey + 5));
    ASSERT_EQ(node.record.logs.size(), 1u);
    EXPECT_NE(node.record.logs[0].find("reserved node id"), std::string::npos);
}

// A peer that pings without end and never reads: one pong is queued at a
// time, so the bytes held for it stay at one frame, not one per ping.
TEST(HostilePeerFailures, PingFloodFromAPeerThatNeverReadsQueuesOnePong) {
    RecordingManager node(0x31, "victim");
    ASSERT_TRUE(node.open());
    ScriptedSession session(node, 0x66, 4096);
    ASSERT_TRUE(session.establish());
    const uint64_t peer = session.peer.node_id();
    const auto ping = murmel::encode_frame(FrameType::ping, {});
    murmel::Bytes burst;
    // One burst is 2000 pings back to back, all encoded with an empty payload.
    for (int i = 0; i < 2000; ++i) burst.insert(burst.end(), ping.begin(), ping.end());
    size_t most_held = 0;
    constexpr int kBursts = 40;  // 80,000 pings
    for (int round = 0; round < kBursts; ++round) {
        ASSERT_TRUE(session.send(burst));
        // Five short ticks per burst, recording the largest send buffer held for this peer.
        for (int t = 0; t < 5; ++t) {
            node.tick(0.001);
            most_held = std::max(most_held, node.manager.send_buffer_size(peer));
        }
    }
    ASSERT_TRUE(node.manager.is_established(peer));
    // Whatever the kernel buffers took, the host holds at most one pong.
    EXPECT_LE(most_held, murmel::kFrameHeaderSize);
    EXPECT_LE(node.manager.queued_bytes(), murmel::kFrameHeaderSize);
    // And far fewer pongs than pings were ever queued.
    int pongs = 0;
    // Reads the pongs that did get queued, ticking up to 2000 times until the peer's send buffer
    // is empty.
    pump_until(
        [&] {
            while (auto frame = session.wire.poll_frame()) {
                if (frame->header.type == FrameType::pong) ++pongs;
            }
            return node.manager.send_buffer_size(peer) == 0;
        },
        [&] { node.tick(0.001); }, 2000);
    EXPECT_GT(pongs, 0);
    // The bound is a tenth of all pings: 40 * 2000 / 10 = 8000 pongs.
    EXPECT_LT(pongs, kBursts * 2000 / 10);
}

TEST(HostilePeerFailures, PendingInboundConnectionsAreBounded) {
    SessionLimits limits;
    // With room for 3 pending inbound connections and 8 silent dials, 3 stay pending and 5 must be
    // closed.
    limits.max_pending_inbound = 3;
    RecordingManager node(0x31, "victim", limits);
    ASSERT_TRUE(node.open());
    std::vector<WireSocket> silent;
    for (int i = 0; i < 8; ++i) silent.push_back(WireSocket::connect_to(node.port()));
    for (int i = 0; i < 20; ++i) node.tick(0.001);
    EXPECT_EQ(inspect(node.manager).pending_inbound(), 3u);
    // The refused ones see their connection end; the log says so once.
    int ended = 0;
    // Each refused wire gets 50 ms of ticks to see its end; 8 dials minus 3 pending gives the 5
    // expected.
    for (auto& wire : silent) ended += wire.wait_closed([&] { node.tick(0.001); }, 50) ? 1 : 0;
    EXPECT_EQ(ended, 5);
    int lines = 0;
    for (const auto& line : node.record.logs) lines += line.find("inbound_refused") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

// Random streams from a peer, seeded so a failure repeats: frames of every
// type with random bodies, broken and reordered envelopes, bent handshake
// messages and plain noise, on either side of the handshake. Whatever the
// bytes, the manager must not crash, must report a loss only for a session it
// reported established, and must end every connection once the peer hangs up.
class RandomStream {
public:
    explicit RandomStream(uint32_t seed) : rng_(seed) {}

    // Uniform in 0..n-1; noise(max) therefore gives a length from 0 to max inclusive.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    uint8_t byte() { return static_cast<uint8_t>(below(256)); }

    murmel::Bytes noise(size_t max) {
        murmel::Bytes bytes(below(max + 1));
        for (auto& b : bytes) b = byte();
        return bytes;
    }

    std::string json_body() {
        static const char* const kBodies[] = {"{}",
                                              "[]",
                                              "null",
                                              "\"x\"",
                                              R"({"v":1})",
                                              R"({"v":"1","pk":7})",
                                              R"({"sig":[]})",
                                              R"({"pk":"zz","nonce":"","epk":null,"caps":-1,"tcp_port":70000,"fp":{}})",
                                              R"({"name":"\u0000\u001b"})",
                                              R"({"msg_id":18446744073709551615,"parts":[{"type":5}]})",
                                              "{\"a\":",
                                              "\xff\xfe"};
        // Bodies range from valid JSON of the wrong shape to values out of range, cut-off JSON and
        // bytes that are not UTF-8.
        return kBodies[below(std::size(kBodies))];
    }

    // One piece of the stream; `peer` seals with its channel when it has one.
    murmel::Bytes piece(ScriptedKeys& peer, bool sealed_ok) {
        static const uint8_t kTypes[] = {0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x10, 0x11, 0x20,
                                         0x21, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x40, 0x41, 0xFF};
        const uint8_t type = kTypes[below(std::size(kTypes))];
        // kind is 0..11: 0 is raw noise, 1-3 a JSON body on stream 0..2, 4-5 a frame with noise, 6
        // a frame with a false length, 7-11 a sealed frame.
        const size_t kind = below(12);
        if (kind == 0) return noise(64);
        if (kind <= 3) {
            const std::string body = json_body();
            return murmel::encode_frame_with_stream(type, static_cast<uint16_t>(below(3)),
                                                    {reinterpret_cast<const uint8_t*>(body.data()), body.size()});
        }
        if (kind <= 5) return murmel::encode_frame(type, noise(200));
        if (kind == 6) {
            // A header whose length runs past what follows: the rest of the
            // stream becomes its payload.
            auto frame = murmel::encode_frame(type, noise(8));
            // Overwrites the header length with 0..299 while only 8 payload bytes follow: with
            // 200, the next 192 bytes of the stream are read as this frame's payload; with 3, the
            // 5 leftover bytes start the next header.
            murmel::put_u32_be(frame.data() + 8, static_cast<uint32_t>(below(300)));
            return frame;
        }
        // Before the handshake there is no channel, so a sealed-type frame of noise stands in for
        // a real envelope.
        if (!sealed_ok) return murmel::encode_frame(FrameType::sealed, noise(60));
        auto envelope = peer.seal(type, json_body(), static_cast<uint16_t>(below(3)));
        // One envelope in four gets one byte after the header flipped; OR-ing in 1 keeps the XOR
        // mask nonzero, so the byte always changes.
        if (below(4) == 0) {
            envelope[murmel::kFrameHeaderSize + below(envelope.size() - murmel::kFrameHeaderSize)] ^=
                static_cast<uint8_t>(byte() | 1u);
        }
        return envelope;
    }

private:
    std::mt19937 rng_;
};

// Each lost id must appear among the established reports.
void expect_losses_paired(const SessionRecord& record) {
    for (uint64_t lost : record.lost) {
        bool established = false;
        for (const auto& e : record.established) established = established || e.node_id == lost;
        EXPECT_TRUE(established) << "lost without established: " << lost;
    }
}

TEST(HostileStreams, ResponderSurvivesRandomStreams) {
    RecordingManager node(0x31, "victim");
    ASSERT_TRUE(node.open());
    // 150 seeds, each with a fresh scripted peer; its key byte cycles through 8 values with seed %
    // 8.
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        RandomStream random(seed);
        ScriptedSession session(node, static_cast<uint8_t>(0x40 + seed % 8));
        // The handshake runs only for half the seeds, since && skips establish when the draw is 1.
        const bool established = random.below(2) == 0 && session.establish();
        for (int piece = 0; piece < 12; ++piece) {
            // A failed send means the manager already dropped the connection, so the rest of the
            // pieces are skipped.
            if (!session.send(random.piece(session.peer, established))) break;
            node.tick();
        }
        session.wire.close();
        // After the peer hangs up, every session must be gone within 500 ticks before the next
        // seed starts.
        ASSERT_TRUE(pump_until([&] { return inspect(node.manager).session_count() == 0; }, [&] { node.tick(); }, 500));
    }
    expect_losses_paired(node.record);
    // Equal counts mean every session reported established was also reported lost by the end.
    EXPECT_EQ(node.record.lost.size(), node.record.established.size());
}

TEST(HostileStreams, InitiatorSurvivesRandomStreams) {
    RecordingManager node(0x31, "dialler");
    WireListener listener;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        RandomStream random(seed);
        ScriptedResponder peer(seed_of(0x77));
        auto pump = [&] { node.tick(); };
        // Here the manager dials and the script answers through a listener it accepts on.
        node.manager.connect("127.0.0.1", listener.port(), peer.node_id());
        auto wire = listener.accept(pump);
        ASSERT_TRUE(wire);
        bool established = false;
        // Half the seeds complete the responder side of the handshake first, so later pieces may
        // be sealed with the peer's channel.
        if (random.below(2) == 0) {
            auto hello = wire->read_frame(pump);
            ASSERT_TRUE(hello && peer.take_hello(hello->payload));
            ASSERT_TRUE(wire->send_frame(FrameType::auth_response, murmel::build_auth_response(peer.response())));
            auto complete = wire->read_frame(pump);
            established = complete && peer.take_complete(complete->payload);
        }
        for (int piece = 0; piece < 12; ++piece) {
            if (!wire->send_bytes(random.piece(peer, established))) break;
            node.tick();
        }
        // Resetting the optional destroys the socket, which hangs up on the manager.
        wire = std::nullopt;
        ASSERT_TRUE(pump_until([&] { return inspect(node.manager).session_count() == 0; }, pump, 500));
    }
    expect_losses_paired(node.record);
    EXPECT_EQ(node.record.lost.size(), node.record.established.size());
}

}  // namespace
