// What the user does to murmel: selecting a conversation, the demo peer,
// clearing the transcript, sending the composer text or the clipboard, and
// this node's typing notices.
#include "murmel/app/message_view.h"
#include "murmel/app/utf8_cursor.h"
#include "murmel/panel/message_texts.h"
#include "murmel/plugin/chat_app.h"
#include "murmel/protocol/channel.h"
#include "murmel/protocol/payload_codecs.h"

namespace kelvane::plugin::murmel {

namespace {

// Used both as the demo peer's node id and as its conversation id.
constexpr uint64_t kDemoPeerId = 48879;

}  // namespace

// With no conversation selected (id 0) nothing is written; otherwise the draft and cursor go to
// both the model and the chat store.
void ChatApp::save_selected_draft() {
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    model_.set_selected_draft(draft_, cursor_byte_);
    note_store_write(chat_store_.save_draft(selected, draft_, cursor_byte_),
                     "the draft of conv " + std::to_string(selected));
}

// Reselecting the shown conversation returns early, so its draft is not reloaded over the text
// being edited.
void ChatApp::select_conversation(uint64_t id) {
    const uint64_t previous = model_.selected_conversation_id();
    if (id == previous) return;
    log_.info("select_conversation: " + std::to_string(id) + " (was " + std::to_string(previous) + ")");
    // Must run before select_conversation, since it saves under whichever id is selected;
    // afterwards the old draft would be stored under the new conversation.
    save_selected_draft();
    model_.select_conversation(id);
    model_.mark_read(id);
    // The unread count is reset in the model and in the store, so both agree.
    note_store_write(chat_store_.set_unread(id, 0), "the unread count of conv " + std::to_string(id));
    // Only the first page (offset 0, kMessagePageSize messages) is loaded.
    std::vector<ChatMessage> page = chat_store_.load_messages(id, kMessagePageSize, 0);
    log_.info("loaded " + std::to_string(page.size()) + " messages for conv " + std::to_string(id));
    model_.set_messages(views_with_previews(page));
    ConversationDraft stored = chat_store_.load_draft(id);
    draft_ = std::move(stored.text);
    cursor_byte_ = clamp_to_utf8_boundary(draft_, stored.cursor_byte);
    // A restored draft for this conversation replaces the stored one and is used once: resetting
    // it makes later selections read the store.
    if (restored_draft_.conversation_id == id) {
        draft_ = std::move(restored_draft_.text);
        cursor_byte_ = clamp_to_utf8_boundary(draft_, restored_draft_.cursor_byte);
        restored_draft_ = RestoredDraft{};
    }
    ask_panel(true, true);
}

void ChatApp::add_demo_peer() {
    // The peer list is copied, extended and set back whole, since set_peers takes a full list.
    std::vector<PeerInfo> peers = model_.peers();
    PeerInfo demo;
    demo.node_id = kDemoPeerId;
    demo.display_name = "demo-peer";
    demo.address = "192.168.1.42";
    demo.link_state = kLinkConnected;
    peers.push_back(std::move(demo));
    model_.set_peers(std::move(peers));
    model_.ensure_conversation(kDemoPeerId, kDemoPeerId, "demo-peer");
    // Written to the store only when the model holds the conversation after ensure_conversation.
    if (Conversation* c = model_.find_conversation(kDemoPeerId))
        note_store_write(chat_store_.upsert_conversation(*c), "conv " + std::to_string(kDemoPeerId));
    // The demo conversation is selected only when none is, leaving a current selection alone.
    if (model_.selected_conversation_id() == 0) select_conversation(kDemoPeerId);
    ask_panel(false, true);
}

void ChatApp::clear_history() {
    // Only the model's messages are emptied; nothing is written to the chat store here.
    model_.set_messages({});
    ask_panel(false, true);
}

void ChatApp::send_clipboard_text() {
    // A host without a clipboard call makes this a silent no-op.
    if (!host_.offers(&KelvaneHostTable::get_clipboard_text)) return;
    std::optional<std::string> text = host_.get_clipboard_text();
    if (!text || text->empty()) {
        notify("Clipboard is empty", "warn", 2);
        return;
    }
    const uint64_t selected = model_.selected_conversation_id();
    // Checked after the clipboard read, so an empty clipboard warns even with nothing selected.
    if (selected == 0) return;
    const ChatRuntimeConfig& config = model_.config();
    ChatMessage message =
        make_text_message(next_message_id(), selected, config.node_id, config.username, *text, next_message_time());
    // A refused message leaves the panel untouched.
    if (!record_outgoing(std::move(message), *text)) return;
    ask_panel(true, true);
}

bool ChatApp::record_outgoing(ChatMessage message, const std::string& preview_text) {
    // Handed over first: the transport measures the message as it encodes it,
    // and one too large for a frame is then neither stored nor shown.
    if (transport_) {
        const SendOutcome outcome = transport_->send_chat_message(message);
        if (outcome == SendOutcome::too_large) {
            // A peer drops a frame this large: refuse it here instead of losing it.
            // Counted as the transport counts it, once encoded, where quotes,
            // backslashes and control characters take more than their bytes.
            const size_t encoded = build_chat_message(chat_payload_of(message)).size();
            const std::string measure =
                grouped_digits(encoded) + " bytes once encoded, at most " + grouped_digits(kMaxSealedPayload);
            log_.warn("message too long to send: " + std::to_string(preview_text.size()) + " bytes of text, " +
                      measure);
            notify("Message too long to send: " + measure, "warn", 3);
            return false;
        }
        // Every outcome other than sent, and other than too_large handled above, marks the message
        // failed, but it is still stored and shown.
        message.delivery_state = outcome == SendOutcome::sent ? kDeliverySent : kDeliveryFailed;
    }
    // Stored first, then shown, then the conversation's last-message fields follow, all with the
    // same message.
    note_store_write(chat_store_.insert_message(message), "message " + std::to_string(message.id));
    model_.append_message(make_message_view(message, model_.config().node_id));
    note_last_message(message.conversation_id, message.created_at_ms, preview_text);
    return true;
}

void ChatApp::note_last_message(uint64_t conversation_id, int64_t at_ms, const std::string& preview) {
    // An unknown conversation changes neither the model nor the store.
    Conversation* c = model_.find_conversation(conversation_id);
    if (c == nullptr) return;
    c->last_message_at_ms = at_ms;
    c->updated_at_ms = at_ms;
    c->last_preview = preview;
    note_store_write(chat_store_.update_last_message(conversation_id, at_ms, preview),
                     "the last message of conv " + std::to_string(conversation_id));
}

void ChatApp::send_composed_message() {
    // A draft of only spaces, tabs and line breaks is neither sent nor cleared.
    if (draft_.find_first_not_of(" \t\n\r") == std::string::npos) return;
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    const ChatRuntimeConfig& config = model_.config();
    ChatMessage message =
        make_text_message(next_message_id(), selected, config.node_id, config.username, draft_, next_message_time());
    // On refusal the draft stays, so the text can be shortened and sent again.
    if (!record_outgoing(std::move(message), draft_)) return;

    // The draft is cleared in memory, in the model and in the store, so reselecting the
    // conversation brings back no sent text.
    draft_.clear();
    cursor_byte_ = 0;
    model_.set_selected_draft("", 0);
    note_store_write(chat_store_.save_draft(selected, "", 0), "the draft of conv " + std::to_string(selected));
    model_.set_scroll_offset(0);
    ask_panel(true, true);
    // A stop goes out only if a start did, and only after the message was recorded.
    if (typing_active_) {
        typing_active_ = false;
        send_typing_stop();
    }
}

void ChatApp::on_composer_activity() {
    // Every keystroke refreshes last_activity_, but a start notice goes out only on the change
    // from idle to typing.
    last_activity_ = clock_;
    if (!typing_active_) {
        typing_active_ = true;
        send_typing_start();
        last_typing_sent_ = clock_;
    }
}

void ChatApp::send_typing_start() {
    const uint64_t selected = model_.selected_conversation_id();
    // Without a transport or a selection nothing is sent, though on_composer_activity still marks
    // typing active.
    if (!transport_ || selected == 0) return;
    transport_->send_typing(TypingStarted{model_.config().node_id, selected, model_.config().username});
}

void ChatApp::send_typing_stop() {
    const uint64_t selected = model_.selected_conversation_id();
    // Stop carries no username, unlike the start notice.
    if (!transport_ || selected == 0) return;
    transport_->send_typing(TypingStopped{model_.config().node_id, selected});
}

}  // namespace kelvane::plugin::murmel
