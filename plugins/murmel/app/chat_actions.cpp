// What the user does to murmel outside the panel's own widgets: selecting a
// conversation, the demo peer, clearing the transcript, sending the clipboard,
// and this node's typing notices.
#include <random>

#include "murmel/app/chat_app.h"
#include "murmel/app/message_view.h"
#include "murmel/app/utf8_cursor.h"
#include "murmel/protocol/clock.h"

namespace kelvane::plugin::murmel {

namespace {

constexpr uint64_t kDemoPeerId = 48879;

std::mt19937_64& message_id_rng() {
    static std::mt19937_64 rng(std::random_device{}());
    return rng;
}

ChatMessage make_text_message(uint64_t id, uint64_t conversation_id, uint64_t sender, const std::string& name,
                              const std::string& text, int64_t created_at_ms) {
    ChatMessage m;
    m.id = id;
    m.conversation_id = conversation_id;
    m.sender_node_id = sender;
    m.sender_name = name;
    m.created_at_ms = created_at_ms;
    m.kind = kMessageNormal;
    m.parts.push_back(TextPart{text});
    m.delivery_state = kDeliverySending;
    return m;
}

}  // namespace

void ChatApp::save_selected_draft() {
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    model_.set_selected_draft(draft_, cursor_byte_);
    chat_store_.save_draft(selected, draft_, cursor_byte_);
}

void ChatApp::select_conversation(uint64_t id) {
    const uint64_t previous = model_.selected_conversation_id();
    if (id == previous) return;
    log_info("select_conversation: " + std::to_string(id) + " (was " + std::to_string(previous) + ")");
    save_selected_draft();
    model_.select_conversation(id);
    model_.mark_read(id);
    chat_store_.set_unread(id, 0);
    std::vector<ChatMessage> page = chat_store_.load_messages(id, kMessagePageSize, 0);
    log_info("loaded " + std::to_string(page.size()) + " messages for conv " + std::to_string(id));
    model_.set_messages(views_with_previews(page));
    ConversationDraft stored = chat_store_.load_draft(id);
    draft_ = std::move(stored.text);
    cursor_byte_ = clamp_to_utf8_boundary(draft_, stored.cursor_byte);
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
}

void ChatApp::add_demo_peer() {
    std::vector<PeerInfo> peers = model_.peers();
    PeerInfo demo;
    demo.node_id = kDemoPeerId;
    demo.display_name = "demo-peer";
    demo.address = "192.168.1.42";
    demo.link_state = kLinkConnected;
    peers.push_back(std::move(demo));
    model_.set_peers(std::move(peers));
    model_.ensure_conversation(kDemoPeerId, kDemoPeerId, "demo-peer");
    if (Conversation* c = model_.find_conversation(kDemoPeerId)) chat_store_.upsert_conversation(*c);
    if (model_.selected_conversation_id() == 0) select_conversation(kDemoPeerId);
    scroll_to_end_requested_ = 1;
}

void ChatApp::clear_history() {
    model_.set_messages({});
    scroll_to_end_requested_ = 1;
}

void ChatApp::send_clipboard_text(HostApi host) {
    if (!host.offers(&KelvaneHostTable::get_clipboard_text)) return;
    std::optional<std::string> text = host.get_clipboard_text();
    if (!text || text->empty()) {
        host.show_notification("Murmel", "Clipboard is empty", "warn", 2, 0);
        return;
    }
    const uint64_t selected = model_.selected_conversation_id();
    if (selected == 0) return;
    const ChatRuntimeConfig& config = model_.config();
    ChatMessage message =
        make_text_message(message_id_rng()(), selected, config.node_id, config.username, *text, now_ms());
    chat_store_.insert_message(message);
    model_.append_message(make_message_view(message, config.node_id));
    if (Conversation* c = model_.find_conversation(selected)) {
        c->last_message_at_ms = message.created_at_ms;
        c->updated_at_ms = message.created_at_ms;
        c->last_preview = *text;
        chat_store_.update_last_message(selected, message.created_at_ms, *text);
    }
    if (transport_) transport_->send_chat_message(message);
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
}

void ChatApp::send_typing_start() {
    const uint64_t selected = model_.selected_conversation_id();
    if (!transport_ || selected == 0) return;
    transport_->send_typing(TypingStarted{model_.config().node_id, selected, model_.config().username});
}

void ChatApp::send_typing_stop() {
    const uint64_t selected = model_.selected_conversation_id();
    if (!transport_ || selected == 0) return;
    transport_->send_typing(TypingStopped{model_.config().node_id, selected});
}

}  // namespace kelvane::plugin::murmel
