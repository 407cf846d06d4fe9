// Files between a whole transport and a peer played by hand on a real socket,
// which announces the capabilities of an earlier murmel (7: no answer to a
// finished file) or of this one. With an earlier peer each side does what
// that murmel does: the transport sending to it calls the upload complete
// once every byte is queued, and the transport receiving from it sends no
// answer it would not understand. A peer that announces the answer gets one,
// and the upload to it is complete only once it answered.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/support/scripted_session.h"
#include "murmel/transport/support/transport_node.h"
#include "tests/murmel/support/pattern_bytes.h"
#include "tests/support/held_ports.h"

namespace {

using namespace murmel_testkit;
namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;
using kelvane::test_support::read_file;
using murmel_test::pattern_bytes;

constexpr uint32_t kEarlierCaps = 7;
constexpr size_t kFileBytes = 120000;  // three chunks

struct PeerCase {
    const char* name;
    uint32_t caps;  // what the peer's hello announces
};

bool answers_files(const PeerCase& c) {
    return (c.caps & murmel::kCapsFileReceipts) != 0;
}

class FilesWithAPeer : public testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(node_.start());
        session_.emplace(
            node_.transport->listen_port(), [this](double dt) { node_.tick(dt); }, 0x66);
        ASSERT_TRUE(node_.trust_store.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified),
                                                      carol().peer.fingerprint(), murmel::TrustState::trusted));
        murmel::AuthHello hello = carol().peer.hello("carol");
        hello.caps = GetParam().caps;
        ASSERT_TRUE(carol().hello_and_response(hello));
        ASSERT_TRUE(carol().peer.establish(true));
        ASSERT_TRUE(carol().wire.send_frame(FrameType::auth_complete, carol().peer.complete()));
        ASSERT_TRUE(pump_until([&] { return node_.transport->sessions().is_established(peer_id()); }, pump()));
    }

    uint64_t peer_id() const { return session_->peer.node_id(); }
    Pump pump() { return carol().pumper(0.02); }

    bool send(uint8_t type, const std::string& payload, uint16_t stream = 0) {
        return carol().send(carol().peer.seal(type, payload, stream));
    }

    // The next application frame the node sends, opened; none when the
    // connection ended or nothing came.
    std::optional<murmel::OpenedAppFrame> next_app_frame() {
        for (;;) {
            std::optional<WireFrame> frame = carol().wire.read_frame(pump());
            if (!frame) return std::nullopt;
            if (frame->header.type != FrameType::sealed) continue;  // keep-alive
            murmel::OpenedAppFrame opened;
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(frame->payload.data()),
                                                 frame->payload.size());
            if (!murmel::open_envelope(carol().peer.channel, bytes, opened)) return std::nullopt;
            return opened;
        }
    }

    // The next application frame of this type; frames of other types on the
    // way are skipped.
    std::optional<murmel::OpenedAppFrame> next_of(uint8_t type) {
        for (;;) {
            std::optional<murmel::OpenedAppFrame> frame = next_app_frame();
            if (!frame || frame->type == type) return frame;
        }
    }

    size_t ended(uint64_t blob) const {
        size_t count = 0;
        for (const auto& e : events_of<murmel::TransferCompleted>(node_)) count += e.blob_id == blob ? 1 : 0;
        for (const auto& e : events_of<murmel::TransferFailed>(node_)) count += e.blob_id == blob ? 1 : 0;
        return count;
    }
    bool completed(uint64_t blob) const {
        for (const auto& e : events_of<murmel::TransferCompleted>(node_)) {
            if (e.blob_id == blob) return true;
        }
        return false;
    }

    kelvane::test_support::HeldUdpPort discovery_;
    TransportNode node_{0x11, "alice", options_on(discovery_.port())};
    std::optional<ScriptedSession> session_;        // connected once the node listens
    ScriptedSession& carol() { return *session_; }  // the peer played by hand
};

std::string text_of_payload(const murmel::OpenedAppFrame& frame) {
    return std::string(frame.payload.begin(), frame.payload.end());
}

TEST_P(FilesWithAPeer, AnUploadIsCompleteWhenThePeerSaysSoOrOnceQueuedToAnEarlierPeer) {
    const std::string bytes = pattern_bytes(kFileBytes);
    const uint64_t blob = node_.blob_store.import_file(node_.dir.write("report.bin", bytes));
    ASSERT_NE(blob, 0u);
    node_.send_file(peer_id(), blob);
    ASSERT_EQ(node_.last_outcome, murmel::SendOutcome::sent);

    // The chat message comes first, then the offer; the peer takes it.
    ASSERT_TRUE(next_of(FrameType::chat));
    const std::optional<murmel::OpenedAppFrame> offered = next_of(FrameType::blob_offer);
    ASSERT_TRUE(offered);
    murmel::BlobOffer offer;
    ASSERT_TRUE(murmel::parse_blob_offer(text_of_payload(*offered), offer));
    EXPECT_EQ(offer.blob_id, blob);
    ASSERT_TRUE(send(FrameType::blob_accept, murmel::build_blob_id(blob), offered->stream_id));

    std::string received(bytes.size(), '\0');
    for (;;) {
        const std::optional<murmel::OpenedAppFrame> frame = next_app_frame();
        ASSERT_TRUE(frame);
        if (frame->type == FrameType::blob_complete) break;
        ASSERT_EQ(frame->type, FrameType::blob_chunk);
        uint64_t id = 0;
        uint64_t offset = 0;
        std::span<const uint8_t> data;
        ASSERT_TRUE(murmel::decode_blob_chunk(frame->payload, id, offset, data));
        ASSERT_LE(offset + data.size(), received.size());
        received.replace(offset, data.size(), reinterpret_cast<const char*>(data.data()), data.size());
    }
    EXPECT_EQ(received, bytes);

    if (!answers_files(GetParam())) {
        // As an earlier murmel does: complete once the last byte and the end are queued.
        EXPECT_TRUE(completed(blob));
    } else {
        // Not before the peer says it has the file, however long that takes.
        for (int i = 0; i < 20; ++i) pump()();
        EXPECT_EQ(ended(blob), 0u);
        ASSERT_TRUE(send(FrameType::blob_complete, murmel::build_blob_id(blob), offered->stream_id));
        ASSERT_TRUE(pump_until([&] { return ended(blob) != 0; }, pump()));
        EXPECT_TRUE(completed(blob));
    }
    EXPECT_EQ(ended(blob), 1u);
    EXPECT_TRUE(node_.transport->transfers().transfers().empty());
}

TEST_P(FilesWithAPeer, AFileFromThePeerIsAnsweredOnlyWhenThePeerAnnouncesTheAnswer) {
    const std::string bytes = pattern_bytes(kFileBytes);
    const uint64_t blob = 0xF11E5;
    constexpr uint16_t kStream = 1;
    murmel::ChatMessage message;
    message.id = 0xC0FFEE;
    message.conversation_id = node_.node_id();
    message.created_at_ms = 1;
    murmel::Attachment attachment;
    attachment.blob_id = blob;
    attachment.mime = "application/octet-stream";
    attachment.size = bytes.size();
    attachment.text = "from-carol.bin";
    message.parts.emplace_back(murmel::FilePart{attachment});
    ASSERT_TRUE(send(FrameType::chat, murmel::build_chat_message(murmel::chat_payload_of(message))));
    ASSERT_TRUE(next_of(FrameType::ack));

    murmel::BlobOffer offer;
    offer.msg_id = message.id;
    offer.conv_id = message.conversation_id;
    offer.blob_id = blob;
    offer.filename = attachment.text;
    offer.mime_type = attachment.mime;
    offer.byte_size = bytes.size();
    ASSERT_TRUE(send(FrameType::blob_offer, murmel::build_blob_offer(offer), kStream));
    const std::optional<murmel::OpenedAppFrame> accepted = next_of(FrameType::blob_accept);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->stream_id, kStream);
    for (size_t offset = 0; offset < bytes.size(); offset += murmel::TransferManager::kChunkBytes) {
        const size_t length = std::min(murmel::TransferManager::kChunkBytes, bytes.size() - offset);
        const murmel::Bytes frame = murmel::encode_blob_chunk_frame(
            kStream, blob, offset, reinterpret_cast<const uint8_t*>(bytes.data()) + offset, length);
        const std::string payload(frame.begin() + murmel::kFrameHeaderSize, frame.end());
        ASSERT_TRUE(send(FrameType::blob_chunk, payload, kStream));
    }
    ASSERT_TRUE(send(FrameType::blob_complete, murmel::build_blob_id(blob), kStream));
    ASSERT_TRUE(pump_until([&] { return ended(blob) != 0; }, pump()));
    EXPECT_TRUE(completed(blob));
    EXPECT_EQ(read_file(node_.blob_store.path_for(blob)), bytes);

    // Whatever the node answered went before the acknowledgement of a chat
    // message sent after the end: one connection keeps its order.
    message.id = 0xC0FFEF;
    message.parts = {murmel::TextPart{"after"}};
    ASSERT_TRUE(send(FrameType::chat, murmel::build_chat_message(murmel::chat_payload_of(message))));
    bool answered = false;
    for (;;) {
        const std::optional<murmel::OpenedAppFrame> frame = next_app_frame();
        ASSERT_TRUE(frame);
        if (frame->type == FrameType::ack) break;
        if (frame->type == FrameType::blob_complete) {
            answered = true;
            uint64_t id = 0;
            EXPECT_TRUE(murmel::parse_blob_id(text_of_payload(*frame), id));
            EXPECT_EQ(id, blob);
            EXPECT_EQ(frame->stream_id, kStream);
        }
    }
    EXPECT_EQ(answered, answers_files(GetParam()));
    EXPECT_EQ(ended(blob), 1u);
}

INSTANTIATE_TEST_SUITE_P(Peers, FilesWithAPeer,
                         testing::Values(PeerCase{"Earlier", kEarlierCaps}, PeerCase{"Current", murmel::kProtocolCaps}),
                         [](const testing::TestParamInfo<PeerCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
