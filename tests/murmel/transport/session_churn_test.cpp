// One session manager with several peers while some of them leave: the ones
// left are still read, written to and timed out, whatever place the leavers
// had in the manager's lists.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/session_inspection.h"

namespace {

using namespace murmel_testkit;
namespace FrameType = kelvane::plugin::murmel::FrameType;

TEST(SessionChurn, TheSessionsLeftAreReadWrittenAndTimedOutAfterOthersLeave) {
    RecordingManager hub(0x31, "hub");
    ASSERT_TRUE(hub.open());
    std::vector<std::unique_ptr<ScriptedSession>> peers;
    for (uint8_t i = 0; i < 8; ++i) {
        peers.push_back(std::make_unique<ScriptedSession>(hub, static_cast<uint8_t>(0x70 + i)));
        ASSERT_TRUE(peers.back()->establish()) << int{i};
    }
    const Pump pump = peers[1]->pumper();
    // The first, a middle and the last one leave.
    for (size_t gone : {3u, 0u, 7u}) peers[gone]->wire.close();
    ASSERT_TRUE(pump_until([&] { return hub.record.lost.size() == 3; }, pump));
    EXPECT_EQ(inspect(hub.manager).session_count(), 5u);
    EXPECT_EQ(inspect(hub.manager).watched_sockets(), 5u);
    const size_t left[] = {1, 2, 4, 5, 6};

    // Every one left is still read...
    for (size_t i : left) ASSERT_TRUE(peers[i]->send(peers[i]->peer.seal(FrameType::typing_stop, "{}")));
    ASSERT_TRUE(pump_until([&] { return hub.record.frames.size() == 5; }, pump));
    std::set<uint64_t> heard;
    for (const auto& frame : hub.record.frames) heard.insert(frame.node_id);
    std::set<uint64_t> expected;
    for (size_t i : left) expected.insert(peers[i]->peer.node_id());
    EXPECT_EQ(heard, expected);

    // ... and written to.
    for (size_t i : left)
        EXPECT_TRUE(hub.manager.send_frame(peers[i]->peer.node_id(), FrameType::typing_start, 0, "{}"));
    EXPECT_GT(hub.manager.queued_bytes(), 0u);
    ASSERT_TRUE(pump_until([&] { return hub.manager.queued_bytes() == 0; }, pump));
    for (size_t i : left) {
        const auto frame = peers[i]->wire.read_frame(pump);
        ASSERT_TRUE(frame.has_value()) << i;
        EXPECT_EQ(frame->header.type, FrameType::sealed);
    }

    // Peers that stay silent get one ping each after the keep-alive interval,
    // and are closed once the time-out has passed.
    for (int second = 0; second < 16; ++second) hub.tick(1.0);
    EXPECT_EQ(inspect(hub.manager).session_count(), 0u);
    EXPECT_EQ(inspect(hub.manager).watched_sockets(), 0u);
    EXPECT_EQ(hub.record.lost.size(), 8u);
    size_t timed_out = 0;
    for (const auto& closed : hub.record.closed) {
        if (closed.reason == "keepalive_timeout") ++timed_out;
    }
    EXPECT_EQ(timed_out, 5u);
    for (size_t i : left) {
        const auto frames = peers[i]->wire.frames_until_closed(pump);
        ASSERT_TRUE(frames.has_value()) << i;
        size_t pings = 0;
        for (const auto& frame : *frames) {
            if (frame.header.type == FrameType::ping) ++pings;
        }
        EXPECT_EQ(pings, 1u) << i;
    }
}

}  // namespace
