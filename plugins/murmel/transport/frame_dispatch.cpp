// Every application frame a session delivers: the permission check, chat
// messages with their acknowledgements and de-duplication, typing notices,
// and the sending side of chat and typing.

#include <cstdio>
#include <variant>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/peer_names.h"
#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/session_log.h"

namespace kelvane::plugin::murmel {
namespace {

// The PeerPermission bits a frame type needs; 0 for types that need none.
int32_t permission_for(uint8_t type) {
    switch (type) {
        case FrameType::chat:
        case FrameType::ack:
        case FrameType::typing_start:
        case FrameType::typing_stop:
            return kPermissionChat;
        case FrameType::blob_offer:
        case FrameType::blob_accept:
        case FrameType::blob_reject:
        case FrameType::blob_chunk:
        case FrameType::blob_complete:
        case FrameType::blob_cancel:
            return kPermissionBlobs;
        default:
            return 0;
    }
}

std::string hex_byte(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

void LanTransportImpl::on_app_frame(uint64_t node, uint8_t type, uint16_t stream_id, const std::string& payload) {
    const int32_t needed = permission_for(type);
    if (needed != 0 && !admit(node, type, stream_id, payload, needed)) return;
    switch (type) {
        case FrameType::chat:
            return on_chat(node, payload);
        case FrameType::ack:
            return on_ack(node, payload);
        case FrameType::typing_start: {
            TypingPayload typing;
            if (!parse_typing_start(payload, typing) || !callbacks_.on_event) return;
            // The typing line names the peer as its handshake did, not as the
            // notice says.
            callbacks_.on_event(TypingStarted{node, node, sessions_.peer_name(node)});
            return;
        }
        case FrameType::typing_stop: {
            TypingPayload typing;
            if (!parse_typing_stop(payload, typing) || !callbacks_.on_event) return;
            callbacks_.on_event(TypingStopped{node, node});
            return;
        }
        case FrameType::blob_offer:
            return transfers_.on_blob_offer(node, stream_id, payload);
        case FrameType::blob_accept:
            return transfers_.on_blob_accept(node, payload);
        case FrameType::blob_reject:
            return transfers_.on_blob_reject(node, payload);
        case FrameType::blob_chunk:
            return transfers_.on_blob_chunk(node, payload);
        case FrameType::blob_complete:
            return transfers_.on_blob_complete(node, payload);
        case FrameType::blob_cancel:
            return transfers_.on_blob_cancel(node, payload);
        default:
            log("ignoring unknown frame type 0x" + hex_byte(type));
            return;
    }
}

void LanTransportImpl::remember_received(uint64_t node, uint64_t message_id) {
    received_ids_.insert({node, message_id});
    received_order_.emplace_back(node, message_id);
    while (received_ids_.size() > kMaxReceivedIds && !received_order_.empty()) {
        received_ids_.erase(received_order_.front());
        received_order_.pop_front();
    }
}

void LanTransportImpl::on_chat(uint64_t node, const std::string& payload) {
    ChatPayload chat;
    if (!parse_chat_message(payload, chat)) return;
    const bool seen = received_ids_.count({node, chat.msg_id}) != 0;
    if (!seen) remember_received(node, chat.msg_id);
    // The acknowledgement goes out before the delivery, and again for a
    // retransmission whose first acknowledgement may have been lost.
    // An acknowledgement that cannot go out now is asked for again: the peer
    // sends the message again on its next session with us.
    static_cast<void>(sessions_.send_frame_to(node, FrameType::ack, build_ack(chat.msg_id)));
    if (seen || !callbacks_.on_message) return;

    ChatMessage message;
    message.id = chat.msg_id;
    message.conversation_id = chat.conv_id;
    message.created_at_ms = static_cast<int64_t>(chat.ts);
    // A peer cannot speak as this node's own notices: whatever kind it
    // claims, "system" arrives as an ordinary message.
    message.kind = chat.kind == kMessageSystem ? kMessageNormal : chat.kind;
    message.parts = std::move(chat.parts);
    // An attachment's name is shown like any other name a peer sends.
    for (ContentPart& part : message.parts) {
        std::visit(
            [](auto& content) {
                if constexpr (requires { content.attachment; })
                    content.attachment.text = clean_peer_text(content.attachment.text);
            },
            part);
    }
    message.sender_node_id = node;
    // The name the peer proved in its handshake, never the one any host on
    // the network may announce for that node id.
    message.sender_name = sessions_.peer_name(node);
    if (message.sender_name.empty()) message.sender_name = "unknown";
    message.delivery_state = kDeliveryDelivered;
    callbacks_.on_message(std::move(message));
}

void LanTransportImpl::await_ack(uint64_t peer, const ChatMessage& message, std::string payload, bool sent_now) {
    if (const uint64_t forgotten =
            unacknowledged_.add(peer, message.id, message.created_at_ms, std::move(payload), sent_now)) {
        log("unacknowledged message " + std::to_string(forgotten) + " no longer goes again in this run");
    }
}

void LanTransportImpl::resend_waiting(uint64_t peer, size_t limit) {
    const size_t sent = unacknowledged_.send_waiting(peer, limit, [&](const std::string& payload) {
        return sessions_.send_frame_to(peer, FrameType::chat, payload);
    });
    if (sent != 0) log("resent " + std::to_string(sent) + " unacknowledged message(s) to 0x" + hex_u64(peer));
}

void LanTransportImpl::on_ack(uint64_t node, const std::string& payload) {
    uint64_t message_id = 0;
    if (!parse_ack(payload, message_id)) return;
    switch (unacknowledged_.acknowledge(node, message_id)) {
        case UnacknowledgedMessages::Acknowledged::taken:
            // Each acknowledgement makes room for one more of a backlog.
            resend_waiting(node, 1);
            break;
        case UnacknowledgedMessages::Acknowledged::other_peer:
            // Only the peer the message went to can confirm it.
            return;
        case UnacknowledgedMessages::Acknowledged::not_kept:
            // Reported all the same: this run may no longer keep it (it was
            // forgotten to make room, or sent before a restart) while the
            // application's store holds it as Sent.
            break;
    }
    if (!callbacks_.on_message) return;
    // The report names the acknowledging peer; the application takes it only
    // for its own message to that peer.
    ChatMessage report;
    report.id = message_id;
    report.conversation_id = node;
    report.sender_node_id = config_.node_id;
    report.created_at_ms = 0;
    report.kind = kMessageNormal;
    report.delivery_state = kDeliveryDelivered;
    callbacks_.on_message(std::move(report));
}

bool LanTransportImpl::connection_under_way(uint64_t peer) const {
    // A connection that the far end may still be handing over to: the
    // survivor of two simultaneous dials can be in its handshake while the
    // other, already shown connected, is closed as the duplicate. An accepted
    // connection whose hello has not come yet is counted when it comes from
    // where the peer announces itself.
    const DiscoveredPeer* discovered = discovery_.find(peer);
    return sessions_.connection_under_way(peer, discovered != nullptr ? discovered->ip : std::string());
}

SendOutcome LanTransportImpl::send_chat_message(const ChatMessage& message) {
    if (!started_) return report(message, SendOutcome::not_connected);
    // A peer's conversation has the peer's node id: the message goes to that
    // one peer and to no other connected one.
    const uint64_t peer = message.conversation_id;
    const bool established = sessions_.is_established(peer);
    // With no connection with the peer at all nothing would carry it: Failed,
    // and not kept.
    if (!established && !connection_under_way(peer)) return report(message, SendOutcome::not_connected);
    std::string payload = build_chat_message(chat_payload_of(message));
    // One that would not fit a frame once sealed would make the peer end the
    // session while it showed as sent.
    if (!fits_sealed_frame(payload.size())) return report(message, SendOutcome::too_large);
    if (!established || unacknowledged_.has_waiting(peer)) {
        // It waits for the connection in its handshake, or behind what the
        // peer has not been sent yet (a backlog handed back, a refused send),
        // so that the peer gets the messages in the order they were written.
        await_ack(peer, message, std::move(payload), false);
        if (established) resend_waiting(peer, 1);
        return report(message, SendOutcome::sent);
    }
    if (!sessions_.send_frame_to(peer, FrameType::chat, payload)) return report(message, SendOutcome::refused);
    await_ack(peer, message, std::move(payload), true);
    return report(message, SendOutcome::sent);
}

void LanTransportImpl::resend_unacknowledged(const ChatMessage& message) {
    if (!started_) return;
    std::string payload = build_chat_message(chat_payload_of(message));
    if (!fits_sealed_frame(payload.size())) return;
    const uint64_t peer = message.conversation_id;
    await_ack(peer, message, std::move(payload), false);
    if (sessions_.is_established(peer)) resend_waiting(peer, 1);
}

size_t LanTransportImpl::unacknowledged_for(uint64_t peer) const {
    return unacknowledged_.waiting_for(peer);
}

void LanTransportImpl::send_typing(const TransportEvent& event) {
    if (!started_) return;
    TypingPayload typing;
    if (const auto* start = std::get_if<TypingStarted>(&event)) {
        typing.conv_id = start->conversation_id;
        typing.node_id = start->node_id;
        typing.display_name = start->display_name;
        if ((sessions_.peer_caps(typing.conv_id) & kTypingCaps) == 0) return;
        // Typing notices are best effort; the next keystroke sends another.
        static_cast<void>(sessions_.send_frame_to(typing.conv_id, FrameType::typing_start, build_typing_start(typing)));
    } else if (const auto* stop = std::get_if<TypingStopped>(&event)) {
        typing.conv_id = stop->conversation_id;
        typing.node_id = stop->node_id;
        if ((sessions_.peer_caps(typing.conv_id) & kTypingCaps) == 0) return;
        static_cast<void>(sessions_.send_frame_to(typing.conv_id, FrameType::typing_stop, build_typing_stop(typing)));
    }
}

void LanTransportImpl::disconnect_peer(uint64_t node_id) {
    if (!sessions_.has_session(node_id)) return;
    log("trust_enforcement action=disconnect peer=" + std::to_string(node_id));
    sessions_.close_session(node_id, "trust_enforcement");
}

}  // namespace kelvane::plugin::murmel
