/*
 * Implements the socket-free transport double. Tests push steps through queue and its helpers, and
 * each tick after a successful start runs and drains them in order, then appends the peer list.
 * outcome_of judges each send by started, sessions and frame size, and the message is recorded in
 * sent or queued. A message that went out is remembered in kept_ with its peer until a matching
 * acknowledgement or a stop. held_ marks those queued and not yet handed back; unacknowledged_for
 * leaves them out.
 */
#include "tests/murmel/support/scripted_transport.h"

#include "murmel/protocol/channel.h"
#include "murmel/protocol/payload_codecs.h"

namespace murmel_test {

void ScriptedTransport::queue_report(TransportReport report) {
    queue([r = std::move(report)](std::vector<TransportReport>& out) { out.push_back(r); });
}

void ScriptedTransport::queue_message(ChatMessage message) {
    // A system message from node 0 is reported as a transport notice, not as an arrival. Its text
    // is the first part when that is a NoticePart, and empty otherwise.
    if (message.kind == kMessageSystem && message.sender_node_id == 0) {
        const auto* notice = message.parts.empty() ? nullptr : std::get_if<NoticePart>(&message.parts[0]);
        queue_report(TransportNotice{notice != nullptr ? notice->text : std::string()});
        return;
    }
    queue_report(MessageArrived{std::move(message)});
}

void ScriptedTransport::queue_event(TransportEvent event) {
    queue_report(std::move(event));
}

uint64_t ScriptedTransport::addressee_of(uint64_t message_id) const {
    // Sent is searched before resends and the first id match wins. Queued messages are not
    // searched, so a message that was only queued gives 0.
    for (const std::vector<ChatMessage>* list : {&sent, &resends}) {
        for (const ChatMessage& m : *list) {
            if (m.id == message_id) return m.conversation_id;
        }
    }
    return 0;
}

void ScriptedTransport::queue_ack(uint64_t message_id, uint64_t own_node_id) {
    queue_ack_from(message_id, own_node_id, addressee_of(message_id));
}

void ScriptedTransport::queue_ack_from(uint64_t message_id, uint64_t, uint64_t peer) {
    // The peer is fixed now, but it is compared with the kept addressee only when a tick runs the
    // step. A mismatched peer leaves the message kept, yet MessageDelivered is still reported.
    queue([this, message_id, peer](std::vector<TransportReport>& out) {
        if (auto it = kept_.find(message_id); it != kept_.end() && it->second == peer) {
            kept_.erase(it);
            held_.erase(message_id);
        }
        out.emplace_back(MessageDelivered{message_id, peer});
    });
}

size_t ScriptedTransport::unacknowledged_for(uint64_t peer) const {
    size_t count = 0;
    for (const auto& [id, addressee] : kept_) {
        // Example: message 5 queued to peer 9 is kept and held, so it counts 0. After
        // resend_unacknowledged it counts 1, and after its acknowledgement from 9 it counts 0
        // again.
        if (addressee == peer && held_.count(id) == 0) ++count;
    }
    return count;
}

bool ScriptedTransport::start(const ChatRuntimeConfig& c, TransportLog) {
    calls.push_back("start");
    ++starts;
    config = c;
    started = start_result;
    return start_result;
}

void ScriptedTransport::stop() {
    calls.push_back("stop");
    ++stops;
    started = false;
    kept_.clear();
    held_.clear();
}

std::vector<TransportReport> ScriptedTransport::take_reports() {
    return {};
}

std::vector<TransportReport> ScriptedTransport::tick(double) {
    std::vector<TransportReport> handed;
    // A stopped or never-started transport runs nothing: queued steps wait for the first tick
    // after a successful start.
    if (!started) return handed;
    ++ticks;
    std::vector<std::function<void(std::vector<TransportReport>&)>> steps;
    // Swapping first empties the script, so each step runs once, and steps queued from within a
    // step wait for the next tick.
    steps.swap(script_);
    for (auto& step : steps) step(handed);
    if (report_peers) handed.emplace_back(PeersListed{peer_list});
    return handed;
}

SendOutcome ScriptedTransport::outcome_of(const ChatMessage& message) const {
    if (!started || sessions.count(message.conversation_id) == 0) return SendOutcome::not_connected;
    // The size limit is checked on the built chat message, after the session check.
    if (!fits_sealed_frame(build_chat_message(chat_payload_of(message)).size())) return SendOutcome::too_large;
    return SendOutcome::sent;
}

SendOutcome ScriptedTransport::queue_chat_message(const ChatMessage& message) {
    const SendOutcome outcome = outcome_of(message);
    queued.push_back(message);
    if (outcome == SendOutcome::sent) {
        kept_[message.id] = message.conversation_id;
        held_.insert(message.id);
    }
    return outcome;
}

SendOutcome ScriptedTransport::send_chat_message(const ChatMessage& message) {
    const SendOutcome outcome = outcome_of(message);
    // A not_connected message still lands in sent, so addressee_of finds it, but only a sent one
    // is kept for acknowledgement.
    if (outcome != SendOutcome::too_large) sent.push_back(message);
    if (outcome == SendOutcome::sent) kept_[message.id] = message.conversation_id;
    return outcome;
}

void ScriptedTransport::resend_unacknowledged(const ChatMessage& message) {
    resends.push_back(message);
    kept_[message.id] = message.conversation_id;
    held_.erase(message.id);
}

void ScriptedTransport::send_typing(const TypingEvent& event) {
    if (started) typing.push_back(event);
}

void ScriptedTransport::set_identity(const ChatIdentity* id, const HandshakeSigner* handshake_signer) {
    calls.push_back("set_identity");
    identity = id;
    signer = handshake_signer;
}

void ScriptedTransport::set_blob_store(BlobStore* store) {
    calls.push_back("set_blob_store");
    blob_store = store;
}

void ScriptedTransport::disconnect_peer(uint64_t node_id) {
    disconnects.push_back(node_id);
    // Kept messages stay kept. Only the session goes and a connected entry is demoted, so later
    // sends to this peer are not_connected.
    sessions.erase(node_id);
    for (PeerInfo& p : peer_list)
        if (p.node_id == node_id && p.link_state == kLinkConnected) p.link_state = kLinkDiscovered;
}

void ScriptedTransport::set_trust_store(PeerTrustStore* store) {
    calls.push_back("set_trust_store");
    trust_store = store;
}

void ScriptedTransport::set_approved_peers(const ApprovedPeers* peers) {
    calls.push_back("set_approved_peers");
    approved = peers;
}

void ScriptedTransport::begin_blob_upload(uint64_t blob_id, uint64_t peer_node_id, uint64_t conversation_id,
                                          uint64_t message_id, const std::string& filename, const BlobRecord&) {
    uploads.push_back({blob_id, peer_node_id, conversation_id, message_id, filename});
}

void ScriptedTransport::update_config(const ChatRuntimeConfig& c) {
    config = c;
    config_updates.push_back(c);
}

PeerInfo make_peer(uint64_t node_id, const std::string& name, int32_t link_state, const std::string& verified_fp) {
    PeerInfo p;
    p.node_id = node_id;
    p.display_name = name;
    p.link_state = link_state;
    p.verified_fingerprint = verified_fp;
    if (!verified_fp.empty()) {
        p.identity_state = 3;
        p.public_key_hex = std::string(64, 'a');
    }
    return p;
}

}  // namespace murmel_test
