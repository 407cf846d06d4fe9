#include "murmel/transport/delivery/frame_dispatch.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <variant>

#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/peer_names.h"
#include "plugin_support/overloaded.h"

namespace kelvane::plugin::murmel {
namespace {

// The PeerPermission bits a peer needs to send a frame of this type. No
// default: a type added to AppFrameType does not build until it has its
// permission here.
int32_t permission_for(AppFrameType type) {
    switch (type) {
        case AppFrameType::chat:
        case AppFrameType::ack:
        case AppFrameType::typing_start:
        case AppFrameType::typing_stop:
            return kPermissionChat;
        case AppFrameType::blob_offer:
        case AppFrameType::blob_accept:
        case AppFrameType::blob_reject:
        case AppFrameType::blob_chunk:
        case AppFrameType::blob_complete:
        case AppFrameType::blob_cancel:
            return kPermissionBlobs;
    }
    // A number no AppFrameType names (app_frame_type never gives one): none.
    return 0;
}

std::string hex_byte(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

FrameDispatch::FrameDispatch(SessionManager& sessions, TransferManager& transfers, UndecidedPeers& undecided,
                             OutgoingChat& outgoing, TransportReportList& reports)
    : sessions_(sessions), transfers_(transfers), undecided_(undecided), outgoing_(outgoing), reports_(reports) {}

void FrameDispatch::on_app_frame(const PeerProof& from, uint8_t type, uint16_t stream_id, const std::string& payload,
                                 std::vector<HeldRelease>& released) {
    const std::optional<AppFrameType> app = app_frame_type(type);
    const int32_t needed = app ? permission_for(*app) : 0;
    // A type that needs no permission is one this side does not know: it
    // goes nowhere, whoever sent it, trusted or not. A stranger may send any
    // number of them: its lines share the budget of what strangers make the
    // host write.
    if (needed == 0) {
        reports_.log_stranger_session(StrangerLine::ignored_frame, from.session,
                                      "ignoring unknown frame type 0x" + hex_byte(type));
        return;
    }
    if (!undecided_.admit(from, type, stream_id, payload, needed, released)) return;
    const uint64_t node = from.node_id;
    // No default: a type added to AppFrameType does not build until it goes somewhere here.
    switch (*app) {
        case AppFrameType::chat:
            return on_chat(from, payload);
        case AppFrameType::ack:
            return outgoing_.on_ack(node, payload);
        case AppFrameType::typing_start: {
            TypingPayload typing;
            if (!parse_typing_start(payload, typing)) return;
            // The typing line names the peer as its handshake did, not as the
            // notice says.
            reports_.event(TypingStarted{node, node, from.name});
            return;
        }
        case AppFrameType::typing_stop: {
            TypingPayload typing;
            if (!parse_typing_stop(payload, typing)) return;
            reports_.event(TypingStopped{node, node});
            return;
        }
        case AppFrameType::blob_offer:
            return transfers_.on_blob_offer(node, stream_id, payload);
        case AppFrameType::blob_accept:
            return transfers_.on_blob_accept(node, payload);
        case AppFrameType::blob_reject:
            return transfers_.on_blob_reject(node, payload);
        case AppFrameType::blob_chunk:
            return transfers_.on_blob_chunk(node, payload);
        case AppFrameType::blob_complete:
            return transfers_.on_blob_complete(node, from.caps, payload);
        case AppFrameType::blob_cancel:
            return transfers_.on_blob_cancel(node, payload);
    }
}

void FrameDispatch::remember_received(uint64_t node, uint64_t message_id) {
    received_ids_.insert({node, message_id});
    received_order_.emplace_back(node, message_id);
    while (received_ids_.size() > kMaxReceivedIds && !received_order_.empty()) {
        received_ids_.erase(received_order_.front());
        received_order_.pop_front();
    }
}

void FrameDispatch::on_chat(const PeerProof& from, const std::string& payload) {
    const uint64_t node = from.node_id;
    ChatPayload chat;
    if (!parse_chat_message(payload, chat)) return;
    const bool seen = received_ids_.count({node, chat.msg_id}) != 0;
    if (!seen) remember_received(node, chat.msg_id);
    // Acknowledged, also again for a retransmission whose first
    // acknowledgement may have been lost; but the acknowledgement leaves
    // only once the application has had the message, with the tick that
    // follows the hand-over, so that the peer never holds as delivered what
    // a host killed meanwhile did not store. What follows it on the session
    // waits with it, in order (a session ended within the tick, to be made
    // again or as the loser of two, sends it with its goodbye at once). An
    // acknowledgement that cannot go out is asked for again: the peer sends
    // the message again on its next session with us.
    static_cast<void>(sessions_.send_frame_held(node, FrameType::ack, 0, build_ack(chat.msg_id)));
    if (seen) return;

    ChatMessage message;
    message.id = chat.msg_id;
    message.conversation_id = chat.conv_id;
    message.created_at_ms = static_cast<int64_t>(chat.ts);
    // A peer cannot speak as this node's own notices: whatever kind it
    // claims, "system" arrives as an ordinary message.
    message.kind = chat.kind == kMessageSystem ? kMessageNormal : chat.kind;
    message.parts = std::move(chat.parts);
    // An attachment's name is shown like any other name a peer sends.
    const auto clean = [](Attachment& attachment) { attachment.text = clean_peer_text(attachment.text); };
    const Overloaded clean_names{
        [](TextPart&) {},
        [](NoticePart&) {},
        [&](ImagePart& image) { clean(image.attachment); },
        [&](GifPart& gif) { clean(gif.attachment); },
        [&](FilePart& file) { clean(file.attachment); },
    };
    for (ContentPart& part : message.parts) std::visit(clean_names, part);
    message.sender_node_id = node;
    // The name the peer proved in its handshake, never the one any host on
    // the network may announce for that node id.
    message.sender_name = from.name;
    if (message.sender_name.empty()) message.sender_name = "unknown";
    message.delivery_state = kDeliveryDelivered;
    reports_.arrived(std::move(message));
}

void FrameDispatch::clear() {
    received_ids_.clear();
    received_order_.clear();
}

}  // namespace kelvane::plugin::murmel
