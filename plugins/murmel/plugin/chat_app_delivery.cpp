// What becomes of this node's own messages once written: the transport's
// delivery reports, and the stored messages no peer acknowledged, handed back
// to the transport at start and as their peers acknowledge.
#include "murmel/plugin/chat_app.h"

namespace kelvane::plugin::murmel {

void ChatApp::on_delivery_report(const ChatMessage& report) {
    // An acknowledgement names the peer it came from: it counts only for this
    // node's own message to that peer, so that no peer can mark another
    // conversation's messages delivered. The transport reports it also for
    // a message it no longer keeps; the store still holds it as Sent.
    // Any other is dropped without a word, like any frame a peer may not send.
    const uint64_t peer = report.conversation_id;
    if (report.delivery_state == kDeliveryDelivered && !is_own_message_to(report.id, peer)) return;
    // Refused when the state would move back: the stored one stands.
    (void)chat_store_.update_delivery_state(report.id, report.delivery_state);
    model_.update_delivery_state(report.id, report.delivery_state);
    if (report.delivery_state == kDeliveryDelivered) hand_back_more(peer);
}

bool ChatApp::is_own_message_to(uint64_t id, uint64_t peer) {
    if (id == 0 || peer == 0) return false;
    if (chat_store_.is_message_to(id, model_.config().node_id, peer)) return true;
    // Not stored (no store, or its write failed): what the panel shows of the
    // peer's conversation, when that is the one selected.
    if (model_.selected_conversation_id() != peer) return false;
    for (const MessageView& view : model_.messages()) {
        if (view.id == id) return view.role == kRoleOwn;
    }
    return false;
}

void ChatApp::resend_unacknowledged() {
    // What a peer never acknowledged before this node last stopped goes again
    // when that peer is next connected; its acknowledgement makes it
    // Delivered. Every peer gets its oldest first, and no peer's backlog
    // takes another's place: the rest follows as each peer acknowledges.
    const std::vector<ChatMessage> waiting =
        chat_store_.load_unacknowledged(model_.config().node_id, static_cast<int32_t>(kHandBackPerPeer),
                                        static_cast<int32_t>(kMaxUnacknowledgedMessages));
    for (const ChatMessage& message : waiting) transport_->resend_unacknowledged(message);
    if (!waiting.empty()) log_.info(std::to_string(waiting.size()) + " unacknowledged message(s) will go again");
}

void ChatApp::hand_back_more(uint64_t peer) {
    if (!transport_ || peer == 0) return;
    const size_t kept = transport_->unacknowledged_for(peer);
    if (kept > kHandBackPerPeer / 2) return;
    // Everything the store holds as Sent for the peer is kept already: the
    // usual case, answered from the index of waiting messages alone.
    if (chat_store_.count_unacknowledged_to(model_.config().node_id, peer) <= kept) return;
    // The oldest again, those kept included: the transport keeps each once,
    // in the order written, and sends what has not gone.
    const std::vector<ChatMessage> next =
        chat_store_.load_unacknowledged_to(model_.config().node_id, peer, static_cast<int32_t>(kHandBackPerPeer));
    for (const ChatMessage& message : next) transport_->resend_unacknowledged(message);
    log_.info("handed back up to " + std::to_string(next.size()) + " unacknowledged message(s) to " +
              std::to_string(peer));
}

}  // namespace kelvane::plugin::murmel
