#include "murmel/transport/delivery/outgoing_chat.h"

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/transport/session/session_log.h"
#include "plugin_support/overloaded.h"

namespace kelvane::plugin::murmel {
OutgoingChat::OutgoingChat(SessionManager& sessions, const LanDiscovery& discovery, const PeerConnections& connections,
                           TransportReportList& reports)
    : sessions_(sessions), discovery_(discovery), connections_(connections), reports_(reports) {}

void OutgoingChat::await_ack(uint64_t peer, const ChatMessage& message, std::string payload, bool sent_now) {
    if (const uint64_t forgotten =
            unacknowledged_.add(peer, message.id, message.created_at_ms, std::move(payload), sent_now)) {
        reports_.log("unacknowledged message " + std::to_string(forgotten) + " no longer goes again in this run");
    }
}

bool OutgoingChat::carries(uint64_t peer) const {
    const auto carrying = carrying_.find(peer);
    if (carrying == carrying_.end()) return false;
    const std::shared_ptr<const PeerProof> speaking = sessions_.peer(peer);
    return speaking != nullptr && speaking->session == carrying->second;
}

void OutgoingChat::resend_waiting(uint64_t peer, size_t limit) {
    if (!carries(peer)) return;
    const size_t sent = unacknowledged_.send_waiting(peer, limit, [&](const std::string& payload) {
        return sessions_.send_frame(peer, FrameType::chat, 0, payload);
    });
    if (sent != 0) reports_.log("resent " + std::to_string(sent) + " unacknowledged message(s) to 0x" + hex_u64(peer));
}

void OutgoingChat::on_ack(uint64_t node, const std::string& payload) {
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
    // The report names the acknowledging peer; the application takes it only
    // for its own message to that peer.
    reports_.delivered(message_id, node);
}

bool OutgoingChat::connection_under_way(uint64_t peer) const {
    // A connection that the far end may still be handing over to: the
    // survivor of two simultaneous dials can be in its handshake while the
    // other, already shown connected, is closed as the duplicate. An accepted
    // connection whose hello has not come yet is counted when it comes from
    // where the peer announces itself. A peer coming back has none for a
    // moment, and one soon.
    if (connections_.coming_back(peer)) return true;
    const DiscoveredPeer* discovered = discovery_.find(peer);
    return sessions_.connection_under_way(peer, discovered != nullptr ? discovered->ip : std::string());
}

SendOutcome OutgoingChat::admit(const ChatMessage& message, bool established, std::string& payload) const {
    // A peer's conversation has the peer's node id: the message goes to that
    // one peer and to no other connected one. With no connection with it at
    // all nothing would carry it: Failed, and not kept.
    if (!established && !connection_under_way(message.conversation_id)) return SendOutcome::not_connected;
    payload = build_chat_message(chat_payload_of(message));
    // One that would not fit a frame once sealed would make the peer end the
    // session while it showed as sent.
    if (!fits_sealed_frame(payload.size())) return SendOutcome::too_large;
    return SendOutcome::sent;
}

SendOutcome OutgoingChat::queue(const ChatMessage& message) {
    const uint64_t peer = message.conversation_id;
    const bool established = carries(peer);
    std::string payload;
    if (const SendOutcome refused = admit(message, established, payload); refused != SendOutcome::sent) return refused;
    // Older messages to the peer are still to be handed back: it goes once it
    // is handed back after them.
    if (const uint64_t forgotten = unacknowledged_.hold(peer, message.id, message.created_at_ms, std::move(payload))) {
        reports_.log("unacknowledged message " + std::to_string(forgotten) + " no longer goes again in this run");
    }
    if (!established) awaits_session(peer, message.id);
    return SendOutcome::sent;
}

SendOutcome OutgoingChat::send(const ChatMessage& message) {
    const uint64_t peer = message.conversation_id;
    const bool established = carries(peer);
    std::string payload;
    if (const SendOutcome refused = admit(message, established, payload); refused != SendOutcome::sent) return refused;
    if (!established || unacknowledged_.has_waiting(peer)) {
        // It waits for the connection in its handshake, or behind what the
        // peer has not been sent yet (a backlog handed back, a refused send),
        // so that the peer gets the messages in the order they were written.
        await_ack(peer, message, std::move(payload), false);
        if (established) {
            resend_waiting(peer, 1);
        } else {
            awaits_session(peer, message.id);
        }
        return SendOutcome::sent;
    }
    if (!sessions_.send_frame(peer, FrameType::chat, 0, payload)) {
        return SendOutcome::refused;
    }
    await_ack(peer, message, std::move(payload), true);
    return SendOutcome::sent;
}

void OutgoingChat::resend(const ChatMessage& message) {
    std::string payload = build_chat_message(chat_payload_of(message));
    if (!fits_sealed_frame(payload.size())) return;
    const uint64_t peer = message.conversation_id;
    await_ack(peer, message, std::move(payload), false);
    resend_waiting(peer, 1);
}

void OutgoingChat::send_typing(const TypingEvent& event) {
    // Typing notices are best effort; the next keystroke sends another.
    std::visit(Overloaded{
                   [&](const TypingStarted& start) {
                       if ((peer_caps_of(sessions_, start.conversation_id) & kTypingCaps) == 0) return;
                       TypingPayload typing;
                       typing.conv_id = start.conversation_id;
                       typing.node_id = start.node_id;
                       typing.display_name = start.display_name;
                       static_cast<void>(sessions_.send_frame(typing.conv_id, FrameType::typing_start, 0,
                                                              build_typing_start(typing)));
                   },
                   [&](const TypingStopped& stop) {
                       if ((peer_caps_of(sessions_, stop.conversation_id) & kTypingCaps) == 0) return;
                       TypingPayload typing;
                       typing.conv_id = stop.conversation_id;
                       typing.node_id = stop.node_id;
                       static_cast<void>(
                           sessions_.send_frame(typing.conv_id, FrameType::typing_stop, 0, build_typing_stop(typing)));
                   },
               },
               event);
}

void OutgoingChat::begin_session(uint64_t peer, uint64_t session) {
    carrying_[peer] = session;
    unacknowledged_.begin_session(peer);
}

void OutgoingChat::send_backlog(uint64_t peer) {
    resend_waiting(peer, UnacknowledgedMessages::kResendWindow);
}

void OutgoingChat::not_back(uint64_t peer) {
    const std::vector<uint64_t> failed = unacknowledged_.drop_awaiting_return(peer);
    if (failed.empty()) return;
    reports_.log("0x" + hex_u64(peer) + " did not come back: " + std::to_string(failed.size()) +
                 " message(s) written meanwhile failed");
    reports_.not_sent(peer, failed);
}

void OutgoingChat::awaits_session(uint64_t peer, uint64_t message_id) {
    unacknowledged_.awaits_return(message_id);
    // A peer coming back has the bound of its return; any other has this
    // one, from the first message written while it has no session.
    if (!connections_.coming_back(peer))
        written_in_gap_.try_emplace(peer, connections_.elapsed() + PeerConnections::kComingBackSeconds);
}

void OutgoingChat::end_unconnected_gaps() {
    const double now = connections_.elapsed();
    std::vector<uint64_t> failing;
    for (auto it = written_in_gap_.begin(); it != written_in_gap_.end();) {
        const uint64_t peer = it->first;
        // Established: what waited goes on the session, or after it on the next.
        if (carries(peer)) {
            it = written_in_gap_.erase(it);
            continue;
        }
        // Anyone who knows the peer's public key can keep a handshake in its
        // name under way: that only keeps a write Sent for the bound.
        if (connections_.coming_back(peer) || (now < it->second && connection_under_way(peer))) {
            ++it;
            continue;
        }
        failing.push_back(peer);
        it = written_in_gap_.erase(it);
    }
    for (uint64_t peer : failing) {
        const std::vector<uint64_t> failed = unacknowledged_.drop_awaiting_return(peer);
        if (failed.empty()) continue;
        reports_.log("0x" + hex_u64(peer) + " was not connected: " + std::to_string(failed.size()) +
                     " message(s) written while a connection was being made failed");
        reports_.not_sent(peer, failed);
    }
}

void OutgoingChat::end_session(uint64_t peer) {
    // Its messages wait for the next session; the peer is remembered only
    // while it has some.
    carrying_.erase(peer);
    unacknowledged_.end_session(peer);
}

}  // namespace kelvane::plugin::murmel
