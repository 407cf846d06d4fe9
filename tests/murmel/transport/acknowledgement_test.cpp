// When a host acknowledges a trusted peer's chat message: not in the tick
// that hands the message over, whose reports the application has yet to
// store, but with the next one. A host killed in between has acknowledged
// nothing, so the peer, which would otherwise hold the message as delivered,
// sends it again.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/support/clocked_host.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/test_identity.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;

constexpr uint64_t kMessage = 77;

// The acknowledgements of kMessage that reached the peer's end of the wire
// so far, every sealed frame opened in order.
class AckCounter {
public:
    explicit AckCounter(ScriptedSession& session) : session_(session) {}
    size_t count() {
        while (const auto frame = session_.wire.poll_frame()) {
            if (frame->header.type != FrameType::sealed) continue;
            murmel::OpenedAppFrame opened;
            const auto* bytes = reinterpret_cast<const uint8_t*>(frame->payload.data());
            if (!murmel::open_envelope(session_.peer.channel, {bytes, frame->payload.size()}, opened)) continue;
            const std::string payload(opened.payload.begin(), opened.payload.end());
            acks_ += opened.type == FrameType::ack && payload == murmel::build_ack(kMessage);
        }
        return acks_;
    }

private:
    ScriptedSession& session_;
    size_t acks_ = 0;
};

struct AckCase {
    const char* name;
    bool killed;  // the host ends after the tick that handed the message over
};

class Acknowledgements : public testing::TestWithParam<AckCase> {};

// A trusted peer sends a chat message. Until the tick that hands it over has
// returned, nothing acknowledges it; then the host either goes on, and its
// next tick acknowledges it once, or is killed, and the peer's end sees the
// connection close without an acknowledgement.
TEST_P(Acknowledgements, LeaveOnlyAfterTheMessageWasHandedOver) {
    const AckCase& c = GetParam();
    ClockedHost host;
    ASSERT_TRUE(host.node.start());
    const auto seed = seed_numbered(4242);
    ASSERT_TRUE(host.node.trust_store.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified),
                                                      ScriptedInitiator(seed).fingerprint(),
                                                      murmel::TrustState::trusted));
    ScriptedSession session(host.port(), [&](double) { host.tick(); }, seed, {});
    session.established = [&](uint64_t id) { return host.node.transport->sessions().is_established(id); };
    ASSERT_TRUE(session.establish());
    AckCounter acks(session);
    ASSERT_EQ(acks.count(), 0u);

    murmel::ChatPayload chat;
    chat.msg_id = kMessage;
    chat.conv_id = host.node.node_id();
    chat.parts.emplace_back(murmel::TextPart{"is it kept?"});
    chat.ts = 1000;
    ASSERT_TRUE(session.send(session.peer.seal(FrameType::chat, murmel::build_chat_message(chat))));
    const auto handed_over = [&] {
        for (const murmel::ChatMessage& m : host.node.record.messages)
            if (m.id == kMessage) return true;
        return false;
    };
    ASSERT_TRUE(host.tick_until(
        [&] {
            if (handed_over()) return true;
            EXPECT_EQ(acks.count(), 0u) << "acknowledged before it was handed over";
            return false;
        },
        5.0));
    EXPECT_EQ(acks.count(), 0u) << "acknowledged by the tick that handed it over";

    if (c.killed) {
        host.node.kill();
        const auto frames = session.wire.frames_until_closed([] {});
        ASSERT_TRUE(frames.has_value()) << "the killed host's connection stays open";
        EXPECT_EQ(acks.count(), 0u);
        for (const WireFrame& frame : *frames) EXPECT_NE(frame.header.type, FrameType::sealed);
        return;
    }
    ASSERT_TRUE(host.tick_until([&] { return acks.count() > 0; }, 1.0));
    EXPECT_EQ(acks.count(), 1u);
    host.tick_for(0.5);
    EXPECT_EQ(acks.count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Acknowledgements,
                         testing::Values(AckCase{"ThatGoOn", false}, AckCase{"KilledBeforeStoring", true}),
                         [](const testing::TestParamInfo<AckCase>& param) { return std::string(param.param.name); });

}  // namespace
