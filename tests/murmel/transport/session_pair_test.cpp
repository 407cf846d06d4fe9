// Two real session managers (or one and a scripted peer) over loopback: the
// handshake in both roles, the re-key of accepted sessions, duplicate
// connections, and the checks on the peer's verified node id.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/session/session_log.h"
#include "murmel/transport/support/session_inspection.h"
#include "tests/murmel/transport/support/recording_manager.h"
#include "tests/murmel/transport/support/scripted_handshake.h"
#include "tests/murmel/transport/support/wire_socket.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;

void tick_both(RecordingManager& a, RecordingManager& b, double dt = 0.01) {
    a.tick(dt);
    b.tick(dt);
}

// Signs as the identity it wraps, or refuses, and lists the roles asked for.
class ListingSigner final : public murmel::HandshakeSigner {
public:
    explicit ListingSigner(const murmel::HandshakeSigner& inner, bool refuse = false)
        : inner_(inner), refuse_(refuse) {}
    bool sign_handshake(std::string_view role, std::span<const uint8_t, 64> transcript,
                        std::span<uint8_t, 64> signature) const override {
        roles.emplace_back(role);
        return !refuse_ && inner_.sign_handshake(role, transcript, signature);
    }
    mutable std::vector<std::string> roles;

private:
    const murmel::HandshakeSigner& inner_;
    bool refuse_;
};

// The manager holds no host: every signature goes through the signer it was
// given, once per side of a handshake, and a signer that refuses stops it.
TEST(SessionPair, SignaturesGoThroughTheSignerItIsGiven) {
    for (const bool responder_refuses : {false, true}) {
        SCOPED_TRACE(responder_refuses ? "responder refuses" : "both sign");
        RecordingManager alice(0x11, "alice");
        RecordingManager bob(0x22, "bob");
        ListingSigner alice_signer(alice.identity->signer);
        ListingSigner bob_signer(bob.identity->signer, responder_refuses);
        alice.manager.set_identity(&alice.identity->identity, &alice_signer);
        bob.manager.set_identity(&bob.identity->identity, &bob_signer);
        ASSERT_TRUE(alice.open());
        ASSERT_TRUE(bob.open());

        alice.manager.connect("127.0.0.1", bob.port(), bob.node_id());
        auto both_established = [&] {
            return alice.manager.is_established(bob.node_id()) && bob.manager.is_established(alice.node_id());
        };
        ASSERT_TRUE(pump_until([&] { return !bob_signer.roles.empty(); }, [&] { tick_both(alice, bob); }));
        if (responder_refuses) {
            for (int i = 0; i < 20; ++i) tick_both(alice, bob);
            EXPECT_FALSE(alice.manager.is_established(bob.node_id()));
            EXPECT_FALSE(bob.manager.is_established(alice.node_id()));
        } else {
            EXPECT_TRUE(pump_until(both_established, [&] { tick_both(alice, bob); }));
        }
        EXPECT_EQ(bob_signer.roles, std::vector<std::string>{"resp"});
        EXPECT_EQ(alice_signer.roles,
                  responder_refuses ? std::vector<std::string>{} : std::vector<std::string>{"init"});
    }
}

TEST(SessionPair, HandshakeInBothRolesVerifiesEachSide) {
    RecordingManager alice(0x11, "alice");
    RecordingManager bob(0x22, "bob");
    ASSERT_TRUE(alice.open());
    ASSERT_TRUE(bob.open());

    alice.manager.connect("127.0.0.1", bob.port(), bob.node_id());
    EXPECT_TRUE(alice.manager.has_session(bob.node_id()));
    EXPECT_FALSE(alice.manager.is_established(bob.node_id()));
    ASSERT_TRUE(pump_until(
        [&] { return alice.manager.is_established(bob.node_id()) && bob.manager.is_established(alice.node_id()); },
        [&] { tick_both(alice, bob); }));

    ASSERT_EQ(alice.record.established.size(), 1u);
    EXPECT_EQ(alice.record.established[0].node_id, bob.node_id());
    EXPECT_EQ(alice.record.established[0].name, "bob");
    EXPECT_EQ(alice.record.established[0].fingerprint, bob.fingerprint());
    EXPECT_EQ(alice.record.established[0].public_key_hex, bob.identity->identity.public_key_hex());
    ASSERT_EQ(bob.record.established.size(), 1u);
    EXPECT_EQ(bob.record.established[0].node_id, alice.node_id());
    EXPECT_EQ(bob.record.established[0].name, "alice");
    EXPECT_EQ(bob.record.established[0].fingerprint, alice.fingerprint());

    // Getters of established sessions; the responder found the session under
    // the initiator's verified id.
    const std::shared_ptr<const murmel::PeerProof> bob_seen = alice.manager.peer(bob.node_id());
    const std::shared_ptr<const murmel::PeerProof> alice_seen = bob.manager.peer(alice.node_id());
    ASSERT_TRUE(bob_seen && alice_seen);
    EXPECT_EQ(bob_seen->verified_fingerprint, bob.fingerprint());
    EXPECT_EQ(bob_seen->announced_fingerprint, bob.fingerprint());
    EXPECT_EQ(alice_seen->public_key_hex, alice.identity->identity.public_key_hex());
    EXPECT_EQ(alice.manager.count_established(), 1u);
    EXPECT_EQ(inspect(bob.manager).session_count(), 1u);

    // Logging: the first accepted connection under the first temporary key,
    // the peer's listening port once its hello was read, then the re-key.
    EXPECT_TRUE(bob.record.logged("[sess=0xffffffff00000000][peer=127.0.0.1:0] inbound_accepted"));
    EXPECT_TRUE(bob.record.logged("[sess=0xffffffff00000000][peer=127.0.0.1:0] auth_hello_received"));
    EXPECT_TRUE(bob.record.logged("[sess=0x" + murmel::hex_u64(alice.node_id()) +
                                  "][peer=127.0.0.1:" + std::to_string(alice.port()) +
                                  "] rekey old=0xffffffff00000000 new=0x" + murmel::hex_u64(alice.node_id())));
    EXPECT_TRUE(alice.record.logged("] auth_hello_sent"));
    EXPECT_TRUE(alice.record.logged("[peer=127.0.0.1] established verified_fp=" + bob.fingerprint().substr(0, 16)));

    // Sealed frames both ways, with stream ids, in order.
    ASSERT_TRUE(alice.manager.send_frame(bob.node_id(), FrameType::chat, 0, R"({"msg_id":7})"));
    ASSERT_TRUE(alice.manager.send_frame(bob.node_id(), FrameType::blob_accept, 9, R"({"blob_id":3})"));
    ASSERT_TRUE(bob.manager.send_frame(alice.node_id(), FrameType::ack, 0, R"({"msg_id":7})"));
    ASSERT_TRUE(pump_until([&] { return bob.record.frames.size() == 2 && alice.record.frames.size() == 1; },
                           [&] { tick_both(alice, bob); }));
    EXPECT_EQ(bob.record.frames[0].node_id, alice.node_id());
    EXPECT_EQ(bob.record.frames[0].type, FrameType::chat);
    EXPECT_EQ(bob.record.frames[0].payload, R"({"msg_id":7})");
    EXPECT_EQ(bob.record.frames[1].type, FrameType::blob_accept);
    EXPECT_EQ(bob.record.frames[1].stream_id, 9);
    EXPECT_EQ(alice.record.frames[0].type, FrameType::ack);

    // A pre-built application frame is sealed too.
    const std::string chunk_data = "chunk";
    auto chunk = murmel::encode_blob_chunk_frame(4, 99, 0, reinterpret_cast<const uint8_t*>(chunk_data.data()),
                                                 chunk_data.size());
    ASSERT_TRUE(alice.manager.send_raw_frame(bob.node_id(), chunk));
    ASSERT_TRUE(pump_until([&] { return bob.record.frames.size() == 3; }, [&] { tick_both(alice, bob); }));
    EXPECT_EQ(bob.record.frames[2].type, FrameType::blob_chunk);
    EXPECT_EQ(bob.record.frames[2].stream_id, 4);

    // Closing one side ends the other; both report the loss once.
    alice.manager.close_session(bob.node_id(), "trust_enforcement");
    alice.take_events();
    EXPECT_EQ(alice.record.lost, std::vector<uint64_t>{bob.node_id()});
    ASSERT_TRUE(pump_until([&] { return !bob.record.lost.empty(); }, [&] { tick_both(alice, bob); }));
    EXPECT_EQ(bob.record.closed.back().reason, "remote_close");
    EXPECT_EQ(bob.record.lost, std::vector<uint64_t>{alice.node_id()});
}

TEST(SessionPair, SendsFailUntilEstablished) {
    RecordingManager alice(0x11, "alice");
    RecordingManager bob(0x22, "bob");
    ASSERT_TRUE(bob.open());
    alice.manager.connect("127.0.0.1", bob.port(), bob.node_id());
    EXPECT_FALSE(alice.manager.send_frame(bob.node_id(), FrameType::chat, 0, "{}"));
    EXPECT_EQ(alice.manager.peer(bob.node_id()), nullptr);
    EXPECT_FALSE(alice.manager.send_frame(12345, FrameType::chat, 0, "{}"));
    // A payload the peer would refuse is refused here, without harm to the session.
    ASSERT_TRUE(
        pump_until([&] { return alice.manager.is_established(bob.node_id()); }, [&] { tick_both(alice, bob); }));
    EXPECT_FALSE(alice.manager.send_frame(bob.node_id(), FrameType::chat, 0, std::string(65509, 'x')));
    EXPECT_TRUE(alice.manager.send_frame(bob.node_id(), FrameType::chat, 0, std::string(65508, 'x')));
    ASSERT_TRUE(pump_until([&] { return bob.record.frames.size() == 1; }, [&] { tick_both(alice, bob); }));
    EXPECT_EQ(bob.record.frames[0].payload.size(), 65508u);
    EXPECT_TRUE(alice.manager.is_established(bob.node_id()));
}

// An application frame sent right behind auth_complete arrives in the same
// read; it must be delivered under the verified id, after the session was
// reported established, and answering it must work at once.
TEST(SessionPair, FrameInTheSameReadAsAuthCompleteIsDelivered) {
    RecordingManager bob(0x22, "bob");
    ASSERT_TRUE(bob.open());
    ScriptedInitiator peer(seed_of(0x44));
    WireSocket wire = WireSocket::connect_to(bob.port());
    auto pump = [&] { bob.tick(); };

    ASSERT_TRUE(wire.send_frame(FrameType::auth_hello, murmel::build_auth_hello(peer.hello("carol"))));
    auto response = wire.read_frame(pump);
    ASSERT_TRUE(response && peer.take_response(response->payload));
    ASSERT_TRUE(peer.establish(true));

    bool answered = false;
    bob.handle = [&](const murmel::SessionEvent& event) {
        if (const auto* frame = std::get_if<murmel::SessionAppFrame>(&event))
            answered = bob.manager.send_frame(frame->peer->node_id, FrameType::ack, 0, R"({"msg_id":5})");
    };

    auto bytes = murmel::encode_frame(FrameType::auth_complete, [&] {
        auto text = peer.complete();
        return murmel::Bytes(text.begin(), text.end());
    }());
    auto sealed = peer.seal(FrameType::chat, R"({"msg_id":5})");
    bytes.insert(bytes.end(), sealed.begin(), sealed.end());
    ASSERT_TRUE(wire.send_bytes(bytes));

    ASSERT_TRUE(pump_until([&] { return bob.record.order.size() == 2; }, pump));
    const std::string id = std::to_string(peer.node_id());
    EXPECT_EQ(bob.record.order, (std::vector<std::string>{"established " + id, "frame " + id + " 16"}));
    EXPECT_EQ(bob.record.frames.at(0).payload, R"({"msg_id":5})");
    EXPECT_TRUE(answered);
    auto ack = wire.read_frame(pump);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->header.type, FrameType::sealed);
}

// Both peers dial each other at once; each must end with one session, the
// same TCP connection on both sides, whichever side has the smaller id.
class SimultaneousConnect : public testing::TestWithParam<std::pair<uint8_t, uint8_t>> {};

TEST_P(SimultaneousConnect, ResolvesToExactlyOneSession) {
    RecordingManager a(GetParam().first, "a");
    RecordingManager b(GetParam().second, "b");
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    a.manager.connect("127.0.0.1", b.port(), b.node_id());
    b.manager.connect("127.0.0.1", a.port(), a.node_id());

    auto settled = [&] {
        return inspect(a.manager).session_count() == 1 && inspect(b.manager).session_count() == 1 &&
               a.manager.count_established() == 1 && b.manager.count_established() == 1;
    };
    ASSERT_TRUE(pump_until(settled, [&] { tick_both(a, b); }));
    for (int i = 0; i < 50; ++i) tick_both(a, b);
    ASSERT_TRUE(settled());

    // One connection was dropped as a duplicate, and the kept one carries
    // frames both ways.
    EXPECT_TRUE(a.record.logged("duplicate_resolved") || b.record.logged("duplicate_resolved"));
    ASSERT_TRUE(a.manager.send_frame(b.node_id(), FrameType::chat, 0, "from a"));
    ASSERT_TRUE(b.manager.send_frame(a.node_id(), FrameType::chat, 0, "from b"));
    ASSERT_TRUE(
        pump_until([&] { return !a.record.frames.empty() && !b.record.frames.empty(); }, [&] { tick_both(a, b); }));
    EXPECT_EQ(a.record.frames[0].payload, "from b");
    EXPECT_EQ(b.record.frames[0].payload, "from a");

    // Every loss reported was paired with an establishment before it.
    EXPECT_EQ(a.record.established.size(), a.record.lost.size() + 1);
    EXPECT_EQ(b.record.established.size(), b.record.lost.size() + 1);

    // The kept connection is the one the smaller node id opened: on the
    // larger side it is an accepted (re-keyed) one.
    RecordingManager& larger = a.node_id() > b.node_id() ? a : b;
    EXPECT_TRUE(larger.record.logged("rekey old=0xffffffff"));
}

// Named by the two identity seeds in hex: "Seeds11And22".
std::string seeds_name(const testing::TestParamInfo<std::pair<uint8_t, uint8_t>>& param) {
    char name[32];
    std::snprintf(name, sizeof name, "Seeds%02XAnd%02X", param.param.first, param.param.second);
    return name;
}

INSTANTIATE_TEST_SUITE_P(BothOrders, SimultaneousConnect,
                         testing::Values(std::make_pair<uint8_t, uint8_t>(0x11, 0x22),
                                         std::make_pair<uint8_t, uint8_t>(0x22, 0x11),
                                         std::make_pair<uint8_t, uint8_t>(0x33, 0x55)),
                         seeds_name);

TEST(SessionPair, SecondInboundConnectionOfAPeerIsReducedToOne) {
    RecordingManager bob(0x22, "bob");
    ASSERT_TRUE(bob.open());
    RecordingManager alice(0x11, "alice");
    // Alice's manager dials once; a scripted copy of alice (same seed) dials again.
    alice.manager.connect("127.0.0.1", bob.port(), bob.node_id());
    ASSERT_TRUE(
        pump_until([&] { return bob.manager.is_established(alice.node_id()); }, [&] { tick_both(alice, bob); }));
    ScriptedInitiator twin(seed_of(0x11));
    WireSocket wire = WireSocket::connect_to(bob.port());
    ASSERT_TRUE(wire.send_frame(FrameType::auth_hello, murmel::build_auth_hello(twin.hello("alice"))));
    auto response = wire.read_frame([&] { tick_both(alice, bob); });
    ASSERT_TRUE(response && twin.take_response(response->payload));
    ASSERT_TRUE(wire.send_frame(FrameType::auth_complete, twin.complete()));
    ASSERT_TRUE(pump_until([&] { return bob.record.logged("duplicate_resolved"); }, [&] { tick_both(alice, bob); }));
    for (int i = 0; i < 20; ++i) tick_both(alice, bob);
    EXPECT_EQ(inspect(bob.manager).session_count(), 1u);
    EXPECT_TRUE(bob.manager.is_established(alice.node_id()));
}

// A connection that loses the tie may already hold what the peer wrote into
// it right behind its last handshake step. Bob has the smaller node id, so the
// connection he opened (still waiting for its answer) is the one kept and the
// peer's own connection closes the moment its auth_complete is taken. What
// came in the same read is handled first, under the peer's verified id, and
// bob's answer leaves on that connection before it closes; a transfer frame
// is not taken, since no transfer can go on over a closing connection.
TEST(SessionPair, FramesBehindTheLastHandshakeStepOfALosingDuplicateAreHandledFirst) {
    struct Case {
        const char* name;
        uint8_t type;
        bool handled;
    };
    const uint8_t small_fill =
        make_identity(0x11)->identity.node_id < make_identity(0x22)->identity.node_id ? 0x11 : 0x22;
    const uint8_t large_fill = small_fill == 0x11 ? 0x22 : 0x11;
    for (const Case c : {Case{"chat", FrameType::chat, true}, Case{"ack", FrameType::ack, true},
                         Case{"typing", FrameType::typing_start, true}, Case{"offer", FrameType::blob_offer, false}}) {
        SCOPED_TRACE(c.name);
        RecordingManager bob(small_fill, "bob");
        ASSERT_TRUE(bob.open());
        ScriptedInitiator peer(seed_of(large_fill));
        ASSERT_LT(bob.node_id(), peer.node_id());
        WireListener silent;  // takes bob's connection and never answers
        bob.manager.connect("127.0.0.1", silent.port(), peer.node_id());
        ASSERT_TRUE(
            pump_until([&] { return inspect(bob.manager).session_state(peer.node_id()) == SessionState::hello_sent; },
                       [&] { bob.tick(); }));

        WireSocket wire = WireSocket::connect_to(bob.port());
        ASSERT_TRUE(wire.send_frame(FrameType::auth_hello, murmel::build_auth_hello(peer.hello("alice"))));
        auto response = wire.read_frame([&] { bob.tick(); });
        ASSERT_TRUE(response && peer.take_response(response->payload));
        ASSERT_TRUE(peer.establish(true));

        std::string fingerprint_seen;
        bool answered = false;
        bob.handle = [&](const murmel::SessionEvent& event) {
            const auto* frame = std::get_if<murmel::SessionAppFrame>(&event);
            if (frame == nullptr) return;
            const std::shared_ptr<const murmel::PeerProof> speaking = bob.manager.peer(frame->peer->node_id);
            fingerprint_seen = speaking ? speaking->verified_fingerprint : std::string();
            answered = bob.manager.send_frame(frame->peer->node_id, FrameType::ack, 0, R"({"msg_id":5})");
        };

        murmel::Bytes bytes = murmel::encode_frame(FrameType::auth_complete, [&] {
            const std::string text = peer.complete();
            return murmel::Bytes(text.begin(), text.end());
        }());
        const murmel::Bytes sealed = peer.seal(c.type, R"({"msg_id":5})");
        bytes.insert(bytes.end(), sealed.begin(), sealed.end());
        ASSERT_TRUE(wire.send_bytes(bytes));

        const auto after = wire.frames_until_closed([&] { bob.tick(); });
        ASSERT_TRUE(after) << "the losing connection closes";
        EXPECT_TRUE(bob.record.logged("duplicate_resolved"));
        EXPECT_EQ(inspect(bob.manager).session_count(), 1u);
        EXPECT_EQ(inspect(bob.manager).session_state(peer.node_id()), SessionState::hello_sent);
        if (!c.handled) {
            EXPECT_TRUE(bob.record.frames.empty());
            continue;
        }
        ASSERT_EQ(bob.record.frames.size(), 1u);
        EXPECT_EQ(bob.record.frames[0].node_id, peer.node_id());
        EXPECT_EQ(bob.record.frames[0].type, c.type);
        EXPECT_EQ(fingerprint_seen, peer.fingerprint());
        EXPECT_TRUE(answered);
        // The answer, then the goodbye that tells the peer bob stays on the other connection.
        ASSERT_EQ(after->size(), 2u);
        EXPECT_EQ((*after)[0].header.type, FrameType::sealed);
        EXPECT_EQ((*after)[1].header.type, FrameType::goodbye);
        EXPECT_TRUE(murmel::goodbye_says_reconnect((*after)[1].payload));
        // Once it is gone, nothing speaks for the peer until bob's own connection is answered.
        EXPECT_EQ(bob.manager.peer(peer.node_id()), nullptr);
    }
}

// The session dialled under an announced id must end when the peer proves
// another identity: announces carry no proof.
TEST(SessionIdentity, OutboundSessionFailsWhenTheVerifiedIdDiffersFromTheAnnouncedOne) {
    struct Case {
        bool announce_truthfully;
    };
    for (Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.announce_truthfully ? "truthful announce" : "false announce");
        RecordingManager node(0x31, "dialler");
        WireListener listener;
        ScriptedResponder peer(seed_of(0x77));
        const uint64_t announced = c.announce_truthfully ? peer.node_id() : peer.node_id() ^ 0x5555;
        node.manager.connect("127.0.0.1", listener.port(), announced);
        auto pump = [&] { node.tick(); };
        auto wire = listener.accept(pump);
        ASSERT_TRUE(wire);
        auto hello = wire->read_frame(pump);
        ASSERT_TRUE(hello && peer.take_hello(hello->payload));
        ASSERT_TRUE(wire->send_frame(FrameType::auth_response, murmel::build_auth_response(peer.response())));

        if (c.announce_truthfully) {
            auto complete = wire->read_frame(pump);
            ASSERT_TRUE(complete && peer.take_complete(complete->payload));
            EXPECT_TRUE(node.manager.is_established(announced));
            continue;
        }
        ASSERT_TRUE(pump_until([&] { return !node.record.closed.empty(); }, pump));
        // A handshake failure like any other: its own reason in the log line,
        // the common close reason.
        EXPECT_EQ(node.record.closed[0].reason, "auth_failed");
        EXPECT_TRUE(node.record.logged("] auth_failed reason=node_id_mismatch"));
        EXPECT_EQ(node.record.auth_failed.size(), 1u);
        EXPECT_TRUE(node.record.established.empty());
        EXPECT_FALSE(node.manager.has_session(announced));
        EXPECT_FALSE(node.manager.has_session(peer.node_id()));
        // Nothing was signed for the impostor: the connection ends without auth_complete.
        auto frames = wire->frames_until_closed(pump);
        ASSERT_TRUE(frames);
        EXPECT_TRUE(frames->empty());
    }
}

// Verified ids in the range of temporary keys are refused; the range's start
// is moved onto the scripted peer's real id to test the boundary.
TEST(SessionIdentity, VerifiedIdsInTheTemporaryKeyRangeAreRefused) {
    ScriptedInitiator probe(seed_of(0x66));
    const uint64_t id = probe.node_id();
    ASSERT_GT(id, 1u);
    struct Case {
        uint64_t range_start;
        bool refused;
    };
    for (Case c : {Case{id, true}, Case{id + 1, false}, Case{id - 1, true}}) {
        SCOPED_TRACE(c.range_start - id);
        SessionLimits limits;
        limits.temporary_key_base = c.range_start;
        RecordingManager node(0x31, "node", limits);
        ASSERT_TRUE(node.open());
        ScriptedInitiator peer(seed_of(0x66));
        WireSocket wire = WireSocket::connect_to(node.port());
        auto pump = [&] { node.tick(); };
        ASSERT_TRUE(wire.send_frame(FrameType::auth_hello, murmel::build_auth_hello(peer.hello())));
        if (c.refused) {
            ASSERT_TRUE(pump_until([&] { return !node.record.closed.empty(); }, pump));
            EXPECT_EQ(node.record.closed[0].reason, "auth_failed");
            EXPECT_TRUE(node.record.logged("] auth_failed reason=reserved_node_id"));
            continue;
        }
        auto response = wire.read_frame(pump);
        ASSERT_TRUE(response && peer.take_response(response->payload));
        ASSERT_TRUE(wire.send_frame(FrameType::auth_complete, peer.complete()));
        ASSERT_TRUE(pump_until([&] { return node.manager.is_established(id); }, pump));
        // Later ticks leave the session where it is.
        for (int i = 0; i < 10; ++i) node.tick();
        EXPECT_TRUE(node.manager.is_established(id));
        EXPECT_EQ(node.record.established.size(), 1u);
    }
    // Dialling an id in the range starts nothing.
    RecordingManager node(0x31);
    node.manager.connect("127.0.0.1", 9, murmel::kFirstTemporaryKey + 1);
    EXPECT_FALSE(node.manager.has_session(murmel::kFirstTemporaryKey + 1));
}

TEST(SessionIdentity, InitiatorWithoutIdentitySendsNothingAndTimesOut) {
    RecordingManager anonymous(0, "anon");
    WireListener listener;
    anonymous.manager.connect("127.0.0.1", listener.port(), 77);
    auto pump = [&] { anonymous.tick(); };
    auto wire = listener.accept(pump);
    ASSERT_TRUE(wire);
    ASSERT_TRUE(pump_until([&] { return anonymous.record.logged("auth_hello_sent"); }, pump));
    EXPECT_EQ(inspect(anonymous.manager).session_state(77), SessionState::hello_sent);
    for (int i = 0; i < 16 && anonymous.record.closed.empty(); ++i) anonymous.tick(1.0);
    ASSERT_EQ(anonymous.record.closed.size(), 1u);
    EXPECT_EQ(anonymous.record.closed[0].reason, "auth_timeout");
    auto frames = wire->frames_until_closed(pump);
    ASSERT_TRUE(frames);
    EXPECT_TRUE(frames->empty());
}

TEST(SessionIdentity, ResponderWhoseSeedCannotBeReadStaysSilentUntilTheDeadline) {
    RecordingManager alice(0x11, "alice");
    RecordingManager bob(0x22, "bob");
    ASSERT_TRUE(bob.open());
    bob.identity->vault.get_result = -1;
    alice.manager.connect("127.0.0.1", bob.port(), bob.node_id());
    ASSERT_TRUE(pump_until([&] { return bob.record.logged("auth_hello_received"); }, [&] { tick_both(bob, alice); }));
    for (int i = 0; i < 5; ++i) tick_both(bob, alice);
    EXPECT_EQ(inspect(bob.manager).session_state(murmel::kFirstTemporaryKey), SessionState::awaiting_hello);
    EXPECT_FALSE(bob.record.logged("auth_response_sent"));
    for (int i = 0; i < 16 && bob.record.closed.empty(); ++i) tick_both(bob, alice, 1.0);
    ASSERT_EQ(bob.record.closed.size(), 1u);
    EXPECT_EQ(bob.record.closed[0].reason, "auth_timeout");
}

TEST(SessionConnect, RefusedConnectClosesWithConnectFailed) {
    RecordingManager node(0x31);
    WireListener closed_port;  // bound and then dropped: nothing listens there
    const uint16_t port = closed_port.port();
    closed_port = WireListener();
    node.manager.connect("127.0.0.1", port, 42);
    ASSERT_TRUE(pump_until([&] { return !node.record.closed.empty(); }, [&] { node.tick(); }));
    EXPECT_EQ(node.record.closed[0].reason, "connect_failed");
    EXPECT_EQ(node.record.closed[0].key, 42u);
    EXPECT_TRUE(node.record.lost.empty());
    EXPECT_TRUE(node.record.logged("connect_failed"));
}

}  // namespace
