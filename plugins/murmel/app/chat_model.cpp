/*
 * Holds the panel's chat state and derives what it shows from it. Conversations, message views,
 * peers and typing entries live in vectors searched linearly by id. Message views are kept sorted
 * by shown_before and capped at kMaxMessageViews. snapshot joins conversations with the peer list
 * and blocked nodes into the view model the panel draws.
 */
#include "murmel/app/chat_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kelvane::plugin::murmel {

// Relies on the numeric order of the delivery constants: a state may only move to a larger value.
// Delivered and Failed are final. Example: Sending to Failed is allowed, but Sent to Failed is
// not, so mark_not_sent sets that one directly.
bool delivery_state_may_change(int32_t stored, int32_t next) {
    if (next == stored) return false;
    if (stored == kDeliveryDelivered || stored == kDeliveryFailed) return false;
    if (next == kDeliveryFailed) return stored == kDeliverySending;
    return next > stored;
}

ChatModel::ChatModel() {
    // A new model carries the configuration defaults; node id 0 until init.
    config_ = ChatRuntimeConfig{};
}

const Conversation* ChatModel::find_conversation(uint64_t id) const {
    for (const Conversation& c : conversations_)
        if (c.id == id) return &c;
    return nullptr;
}

const Conversation* ChatModel::selected_conversation() const {
    if (selected_conversation_id_ == 0) return nullptr;
    return find_conversation(selected_conversation_id_);
}

// Reuses the const search and casts its result back for the model's own changes.
Conversation* ChatModel::conversation(uint64_t id) {
    // The const search, for the model's own operations to change what it found.
    return const_cast<Conversation*>(std::as_const(*this).find_conversation(id));
}

// Each conversation's int32 count is added as unsigned.
uint32_t ChatModel::total_unread() const {
    uint32_t total = 0;
    for (const Conversation& c : conversations_) total += static_cast<uint32_t>(c.unread_count);
    return total;
}

void ChatModel::set_identity(bool available, std::string text) {
    identity_available_ = available ? 1 : 0;
    identity_text_ = std::move(text);
}

void ChatModel::select_conversation(uint64_t id) {
    selected_conversation_id_ = id;
    scroll_offset_ = 0;
    view_cleared_ = false;
}

void ChatModel::set_selected_draft(const std::string& text, int32_t cursor) {
    if (selected_conversation_id_ == 0) return;
    Conversation* selected = conversation(selected_conversation_id_);
    if (selected == nullptr) return;
    selected->draft_text = text;
    selected->draft_cursor_byte = cursor;
}

void ChatModel::ensure_conversation(uint64_t id, uint64_t remote_node_id, const std::string& title) {
    if (find_conversation(id) != nullptr) return;
    Conversation c;
    c.id = id;
    c.remote_node_id = remote_node_id;
    c.title = title;
    conversations_.push_back(std::move(c));
}

// The selected conversation survives even when listed, so the panel never loses what it shows.
void ChatModel::remove_conversations(const std::vector<uint64_t>& gone) {
    if (gone.empty()) return;
    std::erase_if(conversations_, [&](const Conversation& c) {
        return c.id != selected_conversation_id_ && std::find(gone.begin(), gone.end(), c.id) != gone.end();
    });
}

void ChatModel::rename_conversation(uint64_t id, const std::string& title) {
    if (Conversation* c = conversation(id)) c->title = title;
}

void ChatModel::date_conversation(uint64_t id, int64_t at_ms) {
    Conversation* c = conversation(id);
    // created_at_ms of 0 means not dated yet. A later call never moves an existing date.
    if (c == nullptr || c->created_at_ms != 0) return;
    c->created_at_ms = at_ms;
    c->updated_at_ms = at_ms;
}

void ChatModel::set_last_message(uint64_t id, int64_t at_ms, const std::string& preview) {
    Conversation* c = conversation(id);
    if (c == nullptr) return;
    c->last_message_at_ms = at_ms;
    c->updated_at_ms = at_ms;
    c->last_preview = preview;
}

void ChatModel::increment_unread(uint64_t id) {
    if (Conversation* c = conversation(id)) ++c->unread_count;
}

void ChatModel::mark_read(uint64_t id) {
    if (Conversation* c = conversation(id)) c->unread_count = 0;
}

// Keeps at most one typing entry per conversation: a repeated notice only moves its expiry.
// Stopping removes the entry even if the conversation is gone.
void ChatModel::set_typing(uint64_t conversation_id, bool typing, const std::string& name, double expires_at) {
    if (Conversation* c = conversation(conversation_id)) {
        c->typing = typing ? 1 : 0;
        c->typing_name = typing ? name : std::string();
    }
    if (typing) {
        for (TypingEntry& e : typing_entries_) {
            if (e.conversation_id == conversation_id) {
                e.expires_at = expires_at;
                return;
            }
        }
        typing_entries_.push_back({conversation_id, expires_at});
        return;
    }
    std::erase_if(typing_entries_, [&](const TypingEntry& e) { return e.conversation_id == conversation_id; });
}

void ChatModel::expire_typing(double now) {
    // The ids are collected first, because set_typing erases from typing_entries_ and would
    // disturb the loop over it.
    std::vector<uint64_t> expired;
    for (const TypingEntry& e : typing_entries_)
        if (now >= e.expires_at) expired.push_back(e.conversation_id);
    for (uint64_t id : expired) set_typing(id, false, std::string(), 0.0);
}

bool shown_before(const MessageView& a, const MessageView& b) {
    if (a.created_at_ms != b.created_at_ms) return a.created_at_ms < b.created_at_ms;
    // Ids are compared as signed, so an id with the top bit set sorts before small ones, as in the
    // store.
    return static_cast<int64_t>(a.id) < static_cast<int64_t>(b.id);
}

void ChatModel::append_message(MessageView view) {
    // Nearly always the newest: looked for from the end.
    auto place = messages_.end();
    while (place != messages_.begin() && shown_before(view, *std::prev(place))) --place;
    messages_.insert(place, std::move(view));
    // The front is the earliest by shown_before. So the oldest view drops, even when the view just
    // inserted was older still.
    if (messages_.size() > kMaxMessageViews) messages_.erase(messages_.begin());
}

// Sets Failed directly, bypassing delivery_state_may_change, which refuses Sent to Failed. Only an
// own message in the Sent state qualifies.
bool ChatModel::mark_not_sent(uint64_t message_id) {
    for (MessageView& v : messages_) {
        if (v.id != message_id) continue;
        if (v.role != kRoleOwn || v.delivery_state != kDeliverySent) return false;
        v.delivery_state = kDeliveryFailed;
        return true;
    }
    return false;
}

// Only the first view with that id is considered. A move the rule refuses leaves it unchanged.
void ChatModel::update_delivery_state(uint64_t message_id, int32_t state) {
    for (MessageView& v : messages_) {
        if (v.id != message_id) continue;
        if (delivery_state_may_change(v.delivery_state, state)) v.delivery_state = state;
        return;
    }
}

MessageView* ChatModel::find_attachment_view(uint64_t blob_id) {
    return const_cast<MessageView*>(std::as_const(*this).attachment_view(blob_id));
}

void ChatModel::set_attachment_progress(uint64_t blob_id, float fraction) {
    if (MessageView* v = find_attachment_view(blob_id)) v->transfer_progress = fraction;
}

void ChatModel::set_attachment_state(uint64_t blob_id, int32_t state) {
    if (MessageView* v = find_attachment_view(blob_id)) v->transfer_state = state;
}

void ChatModel::set_attachment_failed(uint64_t blob_id, std::string note) {
    MessageView* v = find_attachment_view(blob_id);
    if (v == nullptr) return;
    v->transfer_state = kTransferFailedState;
    v->transfer_note = std::move(note);
}

// Returns the first view that has an attachment with this blob id. A view without an attachment
// never matches, even if its blob_id equals the argument.
const MessageView* ChatModel::attachment_view(uint64_t blob_id) const {
    for (const MessageView& v : messages_)
        if (v.attachment_kind != kAttachmentNone && v.blob_id == blob_id) return &v;
    return nullptr;
}

void ChatModel::set_attachment_preview(uint64_t blob_id, uint64_t preview_blob_id, int32_t width, int32_t height,
                                       const std::string& path) {
    MessageView* v = find_attachment_view(blob_id);
    if (v == nullptr) return;
    v->preview_state = kPreviewReady;
    v->preview_blob_id = preview_blob_id;
    v->preview_width = width;
    v->preview_height = height;
    v->preview_path = path;
}

bool ChatModel::is_blocked(uint64_t node_id) const {
    return std::find(blocked_nodes_.begin(), blocked_nodes_.end(), node_id) != blocked_nodes_.end();
}

// Built fresh on each call. Peers are looked up by each conversation's remote node id, and typing
// text is filled only for the selected conversation.
PanelViewModel ChatModel::snapshot() const {
    PanelViewModel view;
    view.username = config_.username;
    view.room = config_.room;
    view.total_unread = static_cast<int32_t>(total_unread());
    view.selected_conversation_id = selected_conversation_id_;
    view.items.reserve(conversations_.size());
    for (const Conversation& c : conversations_) {
        ConversationItem item;
        item.id = c.id;
        item.title = c.title;
        item.unread_count = c.unread_count;
        item.typing = c.typing;
        item.last_preview = c.last_preview;
        auto peer = std::find_if(peers_.begin(), peers_.end(),
                                 [&](const PeerInfo& p) { return p.node_id == c.remote_node_id; });
        if (peer != peers_.end()) {
            item.peer_known = 1;
            item.peer_connected = peer->link_state == kLinkConnected ? 1 : 0;
        }
        // A conversation counts as blocked when its peer's badge is 2 or 3, or when its node is in
        // blocked_nodes_, so a blocked peer that is offline still shows as blocked.
        const bool badged = peer != peers_.end() && (peer->trust_badge == 2 || peer->trust_badge == 3);
        item.peer_blocked = badged || is_blocked(c.remote_node_id) ? 1 : 0;
        view.items.push_back(std::move(item));
    }
    for (const Conversation& c : conversations_) {
        if (c.id != selected_conversation_id_) continue;
        if (c.typing != 0 && !c.typing_name.empty()) view.typing_text = c.typing_name + " is typing...";
        break;
    }
    view.identity_text = identity_text_;
    view.identity_available = identity_available_;
    return view;
}

}  // namespace kelvane::plugin::murmel
