#include "murmel/plugin/outgoing_messages.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "murmel/app/message_view.h"
#include "murmel/panel/message_texts.h"
#include "murmel/plugin/send_failure.h"
#include "murmel/protocol/channel.h"
#include "murmel/protocol/payload_codecs.h"

namespace kelvane::plugin::murmel {

std::optional<SendOutcome> OutgoingMessages::send_in_turn(ChatMessage message, MessageView view,
                                                          const std::string& preview) {
    const uint64_t peer = message.conversation_id;
    // Asked before the message is stored itself.
    const bool behind_stored = waits_behind_stored(peer);
    LanTransport* transport = transport_.get();
    std::optional<SendOutcome> outcome;
    if (transport != nullptr) {
        // Handed over first: the transport measures the message as it encodes
        // it, and one too large for a frame is then neither stored nor shown.
        outcome = behind_stored ? transport->queue_chat_message(message) : transport->send_chat_message(message);
        if (outcome == SendOutcome::too_large) return outcome;
        message.delivery_state = outcome == SendOutcome::sent ? kDeliverySent : kDeliveryFailed;
        if (outcome != SendOutcome::sent) say_why_not_sent(shared_.notices, model_, peer, *outcome, 1);
    }
    // Its conversation's row goes first: the message refers to it.
    conversations_.keep_for_message(peer);
    const bool stored = stores_.chat().insert_message(message);
    if (!stored) stores_.note_unsaved("message " + std::to_string(message.id));
    view.delivery_state = message.delivery_state;
    conversations_.show_written(peer, std::move(view), preview);
    if (!behind_stored || outcome != SendOutcome::sent) return outcome;
    if (stored) {
        // It follows the older ones as they are handed back; with none left in
        // flight no acknowledgement would hand them on.
        hand_back_more(peer);
    } else {
        // Never handed back, it would hold up every later message to the
        // peer: it goes now, out of turn, instead.
        transport->resend_unacknowledged(message);
    }
    return outcome;
}

bool OutgoingMessages::send_text(ChatMessage message, const std::string& preview_text) {
    MessageView view = make_message_view(message, model_.config().node_id);
    if (send_in_turn(message, std::move(view), preview_text) != SendOutcome::too_large) return true;
    // A peer drops a frame this large: refused here instead of lost. Counted
    // as the transport counts it, once encoded, where quotes, backslashes and
    // control characters take more than their bytes.
    const size_t encoded = build_chat_message(chat_payload_of(message)).size();
    const std::string measure =
        grouped_digits(encoded) + " bytes once encoded, at most " + grouped_digits(kMaxSealedPayload);
    shared_.log.warn("message too long to send: " + std::to_string(preview_text.size()) + " bytes of text, " + measure);
    shared_.notices.tell("Message too long to send: " + measure, NoticeLevel::warn, 3);
    return false;
}

bool OutgoingMessages::waits_behind_stored(uint64_t peer) {
    const LanTransport* transport = transport_.get();
    if (transport == nullptr || peer == 0) return false;
    // The store holds as Sent every own message the peer has not
    // acknowledged; any beyond those the transport keeps are older ones
    // still to be handed back (after a restart, or forgotten to make room).
    return stores_.chat().count_unacknowledged_to(model_.config().node_id, peer) > transport->unacknowledged_for(peer);
}

void OutgoingMessages::send_clipboard_text() {
    if (!shared_.host.offers(&KelvaneHostTable::get_clipboard_text)) return;
    std::optional<std::string> text = shared_.host.get_clipboard_text();
    if (!text || text->empty()) {
        shared_.notices.tell("Clipboard is empty", NoticeLevel::warn, 2);
        return;
    }
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) {
        shared_.notices.tell("Clipboard not sent: no conversation is selected. Choose a conversation in the list first",
                             NoticeLevel::warn, 3);
        return;
    }
    const ChatRuntimeConfig& config = model_.config();
    ChatMessage message =
        make_text_message(next_message_id(), selected, config.node_id, config.username, *text, next_message_time());
    if (!send_text(std::move(message), *text)) return;
    panel_.ask(true, true);
}

void OutgoingMessages::on_delivered(uint64_t id, uint64_t peer) {
    // An acknowledgement names the peer it came from: it counts only for this
    // node's own message to that peer, so that no peer can mark another
    // conversation's messages delivered. The transport reports it also for
    // a message it no longer keeps; the store still holds it as Sent.
    // Any other is dropped without a word, like any frame a peer may not send.
    if (!is_own_message_to(id, peer)) return;
    // Refused when the state would move back: the stored one stands.
    (void)stores_.chat().update_delivery_state(id, kDeliveryDelivered);
    model_.update_delivery_state(id, kDeliveryDelivered);
    if (std::find(acknowledging_.begin(), acknowledging_.end(), peer) == acknowledging_.end())
        acknowledging_.push_back(peer);
}

void OutgoingMessages::hand_back_to_acknowledging() {
    // The peers are this call's own from here: one that acknowledges while
    // they are handed more waits for the next call.
    for (uint64_t peer : std::exchange(acknowledging_, {})) hand_back_more(peer);
}

void OutgoingMessages::on_not_sent(uint64_t peer, const std::vector<uint64_t>& ids) {
    // Only a message already Sent: one still being handed over is told
    // apart by its sender, which says why itself.
    const uint64_t own = model_.config().node_id;
    size_t count = 0;
    for (uint64_t id : ids) {
        const bool stored = stores_.chat().mark_not_sent(id, own, peer);
        // The panel shows the messages of the selected conversation only.
        const bool shown = model_.selected_conversation_id() == peer && model_.mark_not_sent(id);
        if (!stored && !shown) continue;
        shared_.log.info("message id=" + std::to_string(id) + " not sent: its peer did not come back");
        ++count;
    }
    // Told once for the peer, with how many.
    if (count != 0) say_why_not_sent(shared_.notices, model_, peer, SendOutcome::not_connected, count);
}

bool OutgoingMessages::is_own_message_to(uint64_t id, uint64_t peer) {
    if (id == 0 || peer == 0) return false;
    const ChatModel& model = model_;
    if (stores_.chat().is_message_to(id, model.config().node_id, peer)) return true;
    // Not stored (no store, or its write failed): what the panel shows of the
    // peer's conversation, when that is the one selected.
    if (model.selected_conversation_id() != peer) return false;
    for (const MessageView& view : model.messages()) {
        if (view.id == id) return view.role == kRoleOwn;
    }
    return false;
}

void OutgoingMessages::resend_unacknowledged() {
    // What a peer never acknowledged before this node last stopped goes again
    // when that peer is next connected; its acknowledgement makes it
    // Delivered. Every peer gets its oldest first, and no peer's backlog
    // takes another's place: the rest follows as each peer acknowledges.
    const std::vector<ChatMessage> waiting =
        stores_.chat().load_unacknowledged(model_.config().node_id, static_cast<int32_t>(kHandBackPerPeer),
                                           static_cast<int32_t>(kMaxUnacknowledgedMessages));
    for (const ChatMessage& message : waiting) transport_.get()->resend_unacknowledged(message);
    if (!waiting.empty()) shared_.log.info(std::to_string(waiting.size()) + " unacknowledged message(s) will go again");
}

void OutgoingMessages::hand_back_more(uint64_t peer) {
    LanTransport* transport = transport_.get();
    if (transport == nullptr || peer == 0) return;
    const size_t kept = transport->unacknowledged_for(peer);
    if (kept > kHandBackPerPeer / 2) return;
    const uint64_t own = model_.config().node_id;
    // Everything the store holds as Sent for the peer is kept already: the
    // usual case, answered from the index of waiting messages alone.
    if (stores_.chat().count_unacknowledged_to(own, peer) <= kept) return;
    // The oldest again, those kept included: the transport keeps each once,
    // in the order written, and sends what has not gone.
    const std::vector<ChatMessage> next =
        stores_.chat().load_unacknowledged_to(own, peer, static_cast<int32_t>(kHandBackPerPeer));
    for (const ChatMessage& message : next) transport->resend_unacknowledged(message);
    shared_.log.info("handed back up to " + std::to_string(next.size()) + " unacknowledged message(s) to " +
                     std::to_string(peer));
}

}  // namespace kelvane::plugin::murmel
