// Framing and per-tick bounds of the session manager: frames split over many
// reads, several frames in one read, hellos replacing each other, and the
// number of connections accepted per tick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/support/recording_manager.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/session_inspection.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;

// Members are built in declaration order, so node exists and open() has already run when session
// attaches to it; reordering the fields would break that. The open() result is kept in opened so
// each test can assert on it.
struct Established {
    Established() : node(0x31, "node"), opened(node.open()), session(node) {}
    RecordingManager node;
    bool opened;
    ScriptedSession session;
};

TEST(SessionFraming, FrameSplitOverManyReadsIsRoutedOnceComplete) {
    Established e;
    ASSERT_TRUE(e.opened && e.session.establish());
    const auto envelope = e.session.peer.seal(FrameType::chat, std::string(300, 'p'));
    // Cumulative end offsets into the envelope, giving chunks [0,1), [1,11), [11,12), [12,13),
    // [13,40) and [40,end); no frame may be routed before the last chunk.
    const size_t cuts[] = {1, 11, 12, 13, 40, envelope.size()};
    size_t sent = 0;
    for (size_t cut : cuts) {
        ASSERT_TRUE(e.session.send(murmel::Bytes(envelope.begin() + static_cast<std::ptrdiff_t>(sent),
                                                 envelope.begin() + static_cast<std::ptrdiff_t>(cut))));
        sent = cut;
        // The condition never holds, so this only pumps a bounded 5 times to let the node read the
        // chunk; the false result is ignored on purpose.
        pump_until([&] { return false; }, e.session.pumper(), 5);
        // For example, after 40 bytes the count must be 0, and after envelope.size() bytes it must
        // be 1.
        EXPECT_EQ(e.node.record.frames.size(), sent == envelope.size() ? 1u : 0u) << "after " << sent << " bytes";
    }
    ASSERT_EQ(e.node.record.frames.size(), 1u);
    EXPECT_EQ(e.node.record.frames[0].payload, std::string(300, 'p'));
}

TEST(SessionFraming, SeveralFramesInOneReadAreRoutedInOrderInOneTick) {
    Established e;
    ASSERT_TRUE(e.opened && e.session.establish());
    murmel::Bytes bytes;
    // All three envelopes, each on stream 5, are joined into one buffer so a single send puts them
    // in one read.
    for (const char* text : {"one", "two", "three"}) {
        auto envelope = e.session.peer.seal(FrameType::typing_start, text, 5);
        bytes.insert(bytes.end(), envelope.begin(), envelope.end());
    }
    ASSERT_TRUE(e.session.send(bytes));
    // Waiting only for the first frame and then requiring three shows that all of them were routed
    // in the same tick.
    ASSERT_TRUE(pump_until([&] { return !e.node.record.frames.empty(); }, e.session.pumper()));
    ASSERT_EQ(e.node.record.frames.size(), 3u);
    EXPECT_EQ(e.node.record.frames[0].payload, "one");
    EXPECT_EQ(e.node.record.frames[1].payload, "two");
    EXPECT_EQ(e.node.record.frames[2].payload, "three");
    EXPECT_EQ(e.node.record.frames[2].stream_id, 5);
    EXPECT_EQ(e.node.record.frames[2].node_id, e.session.peer.node_id());
}

TEST(SessionFraming, OnlyTheLaterOfTwoWaitingHellosIsAnswered) {
    RecordingManager node(0x31, "node");
    ASSERT_TRUE(node.open());
    ScriptedSession first(node, 0x66);
    // A second identity whose hello is sent over first's connection, not over its own.
    ScriptedInitiator second(seed_of(0x67));
    // Both hellos on one connection, before the node ticks once.
    murmel::Bytes bytes;
    // Each hello goes out as a plain auth_hello frame, and both land in the node's buffer before
    // it ticks.
    for (const auto& hello : {first.peer.hello("first"), second.hello("second")}) {
        auto text = murmel::build_auth_hello(hello);
        auto frame = murmel::encode_frame(FrameType::auth_hello, murmel::Bytes(text.begin(), text.end()));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(first.send(bytes));
    auto response = first.wire.read_frame(first.pumper());
    ASSERT_TRUE(response);
    // Only second can take the single response, so the node answered the later hello and dropped
    // the earlier one.
    EXPECT_TRUE(second.take_response(response->payload));
    EXPECT_TRUE(node.record.logged("candidate=second"));
    EXPECT_FALSE(node.record.logged("candidate=first"));
    // More ticks must not bring a late answer to the first hello.
    for (int i = 0; i < 5; ++i) node.tick();
    EXPECT_FALSE(first.wire.poll_frame().has_value());
}

TEST(SessionFraming, AtMostFourConnectionsAreAcceptedPerTick) {
    RecordingManager node(0x31, "node");
    ASSERT_TRUE(node.open());
    std::vector<WireSocket> clients;
    // Six clients connect before the node has ticked once.
    for (int i = 0; i < 6; ++i) clients.push_back(WireSocket::connect_to(node.port()));
    // The first tick accepts four connections and the second accepts the remaining two.
    node.tick();
    EXPECT_EQ(inspect(node.manager).session_count(), 4u);
    node.tick();
    EXPECT_EQ(inspect(node.manager).session_count(), 6u);
    // Accepted connections take consecutive temporary keys from kFirstTemporaryKey, and all six
    // wait for a hello because none was sent.
    for (uint64_t key = murmel::kFirstTemporaryKey; key < murmel::kFirstTemporaryKey + 6; ++key) {
        EXPECT_EQ(inspect(node.manager).session_state(key), SessionState::awaiting_hello);
        EXPECT_FALSE(node.manager.is_established(key));
    }
}

// Session lines are cut to 255 bytes, never inside a character.
TEST(SessionFraming, SessionLogLinesAreCutWithoutSplittingACharacter) {
    RecordingManager node(0x31, "node");
    WireListener listener;
    // The node need not be open to dial; key 42 appears as sess=0x2a in the prefix.
    node.manager.connect("127.0.0.1", listener.port(), 42);
    const std::string prefix = "[sess=0x2a][peer=127.0.0.1:" + std::to_string(listener.port()) + "] ";
    std::string reason;
    while (reason.size() < 300) reason += "\xe2\x80\xa2";  // three bytes each
    node.manager.close_session(42, reason);
    node.take_events();
    const std::string full = prefix + "session_closed reason=" + reason;
    ASSERT_FALSE(node.record.logs.empty());
    const std::string& line = node.record.logs.back();
    EXPECT_LE(line.size(), 255u);
    // The cut backs off to a character boundary, dropping at most two bytes below 255.
    EXPECT_GE(line.size(), 253u);
    EXPECT_EQ(full.compare(0, line.size(), line), 0);
    // The reason bytes that were kept divide by 3, so only whole characters remain.
    EXPECT_EQ((line.size() - prefix.size() - std::string("session_closed reason=").size()) % 3, 0u);
    // The close reports carry the whole reason.
    ASSERT_EQ(node.record.closed.size(), 1u);
    EXPECT_EQ(node.record.closed[0].reason, reason);
}

TEST(SessionFraming, CloseAllDropsEverythingWithoutReports) {
    Established e;
    ASSERT_TRUE(e.opened && e.session.establish());
    // The record is cleared so that only what close_all reports is checked.
    e.node.record = {};
    e.node.manager.close_all();
    EXPECT_EQ(inspect(e.node.manager).session_count(), 0u);
    // close_all also drops the listener, which gives port 0, and resets the clock.
    EXPECT_EQ(e.node.manager.listen_port(), 0);
    EXPECT_EQ(inspect(e.node.manager).clock(), 0.0);
    EXPECT_TRUE(e.node.record.lost.empty());
    EXPECT_TRUE(e.node.record.closed.empty());
    EXPECT_TRUE(e.node.record.logs.empty());
    // The peer sees its socket closed; the empty pump works because close_all already closed it.
    EXPECT_TRUE(e.session.wire.wait_closed([] {}));
}

}  // namespace
