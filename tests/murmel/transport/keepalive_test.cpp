// Keep-alive, time-outs and the send-buffer bound, with the tick length
// injected: seconds pass as fast as the test ticks.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/net/tcp_socket.h"
#include "murmel/transport/session/keepalive_setting.h"
#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/session_inspection.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;

struct Established {
    Established(SessionLimits limits = {}, int receive_buffer = 0)
        : node(0x31, "node", limits), opened(node.open()), session(node, 0x66, receive_buffer) {}
    bool ready() { return opened && session.establish(); }
    uint64_t peer_id() const { return session.peer.node_id(); }

    // Frames the peer has received so far, without ticking the node.
    int count_received(uint8_t type) {
        int count = 0;
        while (auto frame = session.wire.poll_frame()) {
            if (frame->header.type == type) ++count;
        }
        return count;
    }

    RecordingManager node;
    bool opened;
    ScriptedSession session;
};

TEST(KeepAlive, PingIsAnsweredWithAPongInClear) {
    Established e;
    ASSERT_TRUE(e.ready());
    ASSERT_TRUE(e.session.wire.send_frame(FrameType::ping, ""));
    auto pong = e.session.wire.read_frame(e.session.pumper());
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->header.type, FrameType::pong);
    EXPECT_EQ(pong->header.stream_id, 0);
    EXPECT_TRUE(pong->payload.empty());
}

// A silent peer is dropped on the first tick more than 15 s after its last
// byte, although it was pinged; while its pong is missing, only one ping is
// ever outstanding.
TEST(KeepAlive, SilentPeerTimesOutWithOnePingOutstanding) {
    Established e;
    ASSERT_TRUE(e.ready());
    int pings = 0;
    int seconds = 0;
    while (e.node.record.closed.empty() && seconds < 30) {
        e.node.tick(1.0);
        ++seconds;
        pings += e.count_received(FrameType::ping);
    }
    ASSERT_EQ(e.node.record.closed.size(), 1u);
    EXPECT_EQ(e.node.record.closed[0].reason, "keepalive_timeout");
    EXPECT_GE(seconds, 15);
    EXPECT_LE(seconds, 16);
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(e.node.record.lost, std::vector<uint64_t>{e.peer_id()});
}

TEST(KeepAlive, AnsweredPingsKeepTheSessionAndTheNextPingFollows) {
    Established e;
    ASSERT_TRUE(e.ready());
    int pings = 0;
    for (int second = 0; second < 60; ++second) {
        e.node.tick(1.0);
        const int now = e.count_received(FrameType::ping);
        for (int i = 0; i < now; ++i) ASSERT_TRUE(e.session.wire.send_frame(FrameType::pong, ""));
        pings += now;
    }
    EXPECT_TRUE(e.node.manager.is_established(e.peer_id()));
    EXPECT_TRUE(e.node.record.closed.empty());
    EXPECT_GE(pings, 8);  // about one per 6 s
}

TEST(KeepAlive, TwoIdleManagersKeepTheirSession) {
    RecordingManager a(0x11, "a");
    RecordingManager b(0x22, "b");
    ASSERT_TRUE(b.open());
    a.manager.connect("127.0.0.1", b.port(), b.node_id());
    ASSERT_TRUE(
        pump_until([&] { return a.manager.is_established(b.node_id()) && b.manager.is_established(a.node_id()); },
                   [&] {
                       a.tick();
                       b.tick();
                   }));
    for (int i = 0; i < 120; ++i) {
        a.tick(0.5);
        b.tick(0.5);
    }
    EXPECT_TRUE(a.manager.is_established(b.node_id()));
    EXPECT_TRUE(b.manager.is_established(a.node_id()));
    EXPECT_TRUE(a.record.closed.empty());
    EXPECT_TRUE(b.record.closed.empty());
}

// A peer that stops reading: the socket stops taking bytes, and pings must
// not pile up behind the data on every tick.
TEST(KeepAlive, PingsDoNotPileUpWhileTheSocketDoesNotDrain) {
    Established e({}, 4096);
    ASSERT_TRUE(e.ready());
    const std::string block(60000, 'd');
    for (int i = 0; i < 160; ++i) ASSERT_TRUE(e.node.manager.send_frame(e.peer_id(), FrameType::chat, 0, block));
    for (int second = 0; second < 12; ++second) {
        // Keeps the node hearing from the peer, so only the ping rule acts.
        ASSERT_TRUE(e.session.send(e.session.peer.seal(FrameType::typing_stop, "{}")));
        e.node.tick(1.0);
    }
    ASSERT_TRUE(e.node.manager.is_established(e.peer_id()));
    int pings = 0;
    int chats = 0;
    pump_until(
        [&] {
            while (auto frame = e.session.wire.poll_frame()) {
                if (frame->header.type == FrameType::ping) ++pings;
                if (frame->header.type == FrameType::sealed) ++chats;
            }
            return chats == 160 && pings >= 1;
        },
        [&] { e.node.tick(0.0001); }, 20000);
    EXPECT_EQ(chats, 160);
    EXPECT_EQ(pings, 1);
}

TEST(KeepAlive, SendBufferBeyondItsBoundClosesTheSession) {
    SessionLimits limits;
    limits.max_send_buffer = 1 << 20;
    Established e(limits, 4096);
    ASSERT_TRUE(e.ready());
    const std::string block(60000, 'd');
    int accepted = 0;
    for (int i = 0; i < 400 && e.node.manager.send_frame(e.peer_id(), FrameType::chat, 0, block); ++i) {
        ++accepted;
        e.node.tick(0.001);
    }
    EXPECT_GT(accepted, 16);   // at least the bound's worth was queued
    EXPECT_LT(accepted, 400);  // and then it refused
    EXPECT_FALSE(e.node.manager.is_established(e.peer_id()));
    e.node.tick(0.001);
    ASSERT_EQ(e.node.record.closed.size(), 1u);
    EXPECT_EQ(e.node.record.closed[0].reason, "send_buffer_full");
    EXPECT_EQ(e.node.record.lost, std::vector<uint64_t>{e.peer_id()});
    // The close is logged once, as every close is.
    std::vector<std::string> lines;
    for (const auto& line : e.node.record.logs) {
        if (line.find("send_buffer_full") != std::string::npos) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("] session_closed reason=send_buffer_full"), std::string::npos);
}

TEST(KeepAlive, PeerResetDuringSendDoesNotRaiseSigpipe) {
    // With the default SIGPIPE action a write to a reset connection would end
    // this process. The session's own read would notice the reset before any
    // write, so the write is made on the socket itself, after the reset.
    struct sigaction previous {};
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, &previous);

    murmel::net::SocketHandle listener = murmel::net::tcp_listen(0, 8);
    ASSERT_TRUE(listener.valid());
    auto started = murmel::net::tcp_connect_start("127.0.0.1", murmel::net::local_port(listener));
    ASSERT_NE(started.status, murmel::net::ConnectStatus::failed);
    std::optional<murmel::net::AcceptedConnection> accepted;
    for (int i = 0; i < 1000 && !accepted; ++i) {
        accepted = murmel::net::tcp_accept(listener);
        if (!accepted) usleep(1000);
    }
    ASSERT_TRUE(accepted);
    // A zero linger time makes the close send a reset, not an orderly end.
    const linger reset{1, 0};
    ASSERT_EQ(setsockopt(accepted->socket.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    accepted->socket.close();
    pollfd fd{started.socket.get(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 2000), 1);

    const std::string block(60000, 'd');
    murmel::net::IoStatus last = murmel::net::IoStatus::done;
    for (int i = 0; i < 5; ++i) last = murmel::net::socket_send(started.socket, block.data(), block.size()).status;
    EXPECT_EQ(last, murmel::net::IoStatus::failed);
    sigaction(SIGPIPE, &previous, nullptr);
}

struct EndCase {
    const char* name;
    bool peer_reads;
};

// The node's socket takes little at once, whatever the system's own buffer
// sizes: what is queued beyond it waits in the node.
void narrow_send_buffers(Established& e) {
    for (int fd : inspect(e.node.manager).session_sockets()) {
        const int size = 4096;
        ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
    }
}

// Queues `frames` chat frames of 60,000 bytes for the scripted peer.
void queue_large_frames(Established& e, size_t frames) {
    for (size_t i = 0; i < frames; ++i)
        ASSERT_TRUE(e.node.manager.send_frame(e.peer_id(), FrameType::chat, 0, std::string(60000, 'x')));
}

// Ended on purpose with more queued than its socket takes at once: nothing
// the peer sends from then on is routed; a peer that reads gets everything
// queued, then the goodbye that says the node comes back, and the connection
// ends in order; from a peer that reads nothing it ends kClosingSeconds later
// all the same.
TEST(EndOnPurpose, WhatWasQueuedGoesFirstAndTheGoodbyeLast) {
    for (const EndCase c : {EndCase{"peer reads", true}, EndCase{"peer reads nothing", false}}) {
        SCOPED_TRACE(c.name);
        Established e({}, 4096);
        ASSERT_TRUE(e.ready());
        narrow_send_buffers(e);
        constexpr size_t kFrames = 8;
        queue_large_frames(e, kFrames);
        const double ended_at = inspect(e.node.manager).clock();
        e.node.manager.close_to_reconnect(e.peer_id(), "ended_for_test");
        ASSERT_EQ(inspect(e.node.manager).session_state(e.peer_id()), SessionState::closing);
        EXPECT_FALSE(e.node.manager.is_established(e.peer_id()));
        EXPECT_TRUE(e.node.manager.has_session(e.peer_id()));
        ASSERT_TRUE(e.session.send(e.session.peer.seal(FrameType::chat, R"({"msg_id":9})")));

        if (c.peer_reads) {
            const auto frames = e.session.wire.frames_until_closed(e.session.pumper(0.001));
            ASSERT_TRUE(frames);
            ASSERT_EQ(frames->size(), kFrames + 1);
            for (size_t i = 0; i < kFrames; ++i) EXPECT_EQ((*frames)[i].header.type, FrameType::sealed);
            EXPECT_EQ(frames->back().header.type, FrameType::goodbye);
            EXPECT_TRUE(murmel::goodbye_says_reconnect(frames->back().payload));
        } else {
            ASSERT_TRUE(
                pump_until([&] { return inspect(e.node.manager).session_count() == 0; }, e.session.pumper(0.01)));
            EXPECT_GE(inspect(e.node.manager).clock() - ended_at, murmel::kClosingSeconds);
        }
        EXPECT_EQ(inspect(e.node.manager).session_count(), 0u);
        ASSERT_EQ(e.node.record.closed.size(), 1u);
        EXPECT_EQ(e.node.record.closed[0].reason, "ended_for_test");
        EXPECT_EQ(e.node.record.lost, std::vector<uint64_t>{e.peer_id()});
        EXPECT_TRUE(e.node.record.frames.empty()) << "nothing is routed from a session ended on purpose";
    }
}

// The peer connects again while the session ended on purpose still sends its
// last bytes: the new connection is the one it was ended for, and the old one
// goes at once, with its own reason.
TEST(EndOnPurpose, ANewConnectionOfThePeerReplacesOneStillSendingItsLastBytes) {
    Established e({}, 4096);
    ASSERT_TRUE(e.ready());
    narrow_send_buffers(e);
    queue_large_frames(e, 8);
    e.node.manager.close_to_reconnect(e.peer_id(), "ended_for_test");
    ASSERT_EQ(inspect(e.node.manager).session_state(e.peer_id()), SessionState::closing);

    ScriptedSession again(e.node, 0x66);
    ASSERT_TRUE(again.establish());
    EXPECT_EQ(inspect(e.node.manager).session_state(e.peer_id()), SessionState::established);
    EXPECT_EQ(inspect(e.node.manager).session_count(), 1u);
    ASSERT_EQ(e.node.record.closed.size(), 1u);
    EXPECT_EQ(e.node.record.closed[0].reason, "ended_for_test");
    EXPECT_TRUE(e.node.manager.send_frame(e.peer_id(), FrameType::chat, 0, "{}"));
}

// A goodbye that says the peer comes back ends the session with its own
// reason; any other goodbye ends it as before.
TEST(EndOnPurpose, APeersGoodbyeSaysWhetherItComesBack) {
    for (const bool comes_back : {true, false}) {
        SCOPED_TRACE(comes_back ? "comes back" : "plain goodbye");
        Established e;
        ASSERT_TRUE(e.ready());
        ASSERT_TRUE(e.session.wire.send_frame(FrameType::goodbye,
                                              comes_back ? murmel::build_goodbye_reconnect() : std::string()));
        ASSERT_TRUE(pump_until([&] { return inspect(e.node.manager).session_count() == 0; }, e.session.pumper()));
        ASSERT_EQ(e.node.record.closed.size(), 1u);
        EXPECT_EQ(e.node.record.closed[0].reason, comes_back ? murmel::kPeerComesBack : "goodbye_received");
    }
}

}  // namespace

// The keep-alive the plug-in's transport is made with: the defaults unless
// the environment shortens it, to no less than a second; a value it cannot
// use keeps them, with a warning that names the value and why.
TEST(KeepAliveSetting, EnvironmentShortensTheKeepAliveOfTheTransportMade) {
    struct Case {
        const char* value;  // null: unset
        double timeout;
        double interval;
        const char* why;  // null: the value is used
    };
    const char* no_number = "which is no number of seconds from 1 to 15";
    const char* too_short =
        "less than the least of 1 s: a busy machine can be that late to answer, and its sessions would end";
    const Case cases[] = {
        {nullptr, 15.0, 5.0, nullptr},  {"", 15.0, 5.0, nullptr},      {"3", 3.0, 1.0, nullptr},
        {"1.5", 1.5, 0.5, nullptr},     {"15", 15.0, 5.0, nullptr},    {"1", 1.0, 1.0 / 3.0, nullptr},
        {"0", 15.0, 5.0, no_number},    {"-3", 15.0, 5.0, no_number},  {"16", 15.0, 5.0, no_number},
        {"3s", 15.0, 5.0, no_number},   {" 3", 15.0, 5.0, no_number},  {"1e1", 15.0, 5.0, no_number},
        {"nan", 15.0, 5.0, no_number},  {"inf", 15.0, 5.0, no_number}, {"0.000001", 15.0, 5.0, too_short},
        {"0.99", 15.0, 5.0, too_short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        kelvane::test_support::ScopedEnv env(murmel::kKeepAliveVariable, c.value);
        const murmel::KeepAliveSetting setting = murmel::keepalive_from_environment();
        EXPECT_EQ(setting.limits.keepalive_timeout, c.timeout);
        EXPECT_EQ(setting.limits.keepalive_interval, c.interval);
        const std::string warning = c.why != nullptr ? "KELVANE_MURMEL_KEEPALIVE is \"" + std::string(c.value) +
                                                           "\", " + c.why + "; sessions keep the keep-alive of 15 s"
                                                     : "";
        EXPECT_EQ(setting.warning, warning);
        // The handshake's own deadline is no keep-alive: it stays.
        EXPECT_EQ(setting.limits.handshake_timeout, murmel::SessionLimits{}.handshake_timeout);

        const std::unique_ptr<murmel::LanTransport> made = murmel::create_lan_transport();
        const auto* transport = dynamic_cast<const murmel::LanTransportImpl*>(made.get());
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(transport->sessions().limits().keepalive_timeout, c.timeout);
        EXPECT_EQ(transport->sessions().limits().keepalive_interval, c.interval);
    }
}
