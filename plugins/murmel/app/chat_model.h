#pragma once
// The in-memory chat state the panel shows: configuration in force, the
// conversations, the selected conversation's message views (at most 512), the
// peer list, typing notices and the identity text. Everything is read through
// const views; each change is one named operation, so that the part that owns
// a kind of change can be told from its calls. Host thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

inline constexpr size_t kMaxMessageViews = 512;

struct Conversation {
    uint64_t id = 0;
    int32_t kind = 0;
    uint64_t remote_node_id = 0;
    std::string title;
    int64_t created_at_ms = 0;
    int64_t updated_at_ms = 0;
    int64_t last_message_at_ms = 0;
    int32_t unread_count = 0;
    uint8_t typing = 0;       // memory only
    std::string typing_name;  // memory only; empty while not typing
    std::string draft_text;
    int32_t draft_cursor_byte = 0;
    std::string last_preview;
};

enum MessageRole : int32_t { kRoleSystem = 0, kRoleOwn = 1, kRolePeer = 2 };
enum AttachmentKind : int32_t { kAttachmentNone = 0, kAttachmentImage = 1, kAttachmentGif = 2, kAttachmentFile = 3 };
enum AttachmentTransferState : int32_t {
    kTransferNone = 0,
    kTransferUploading = 1,
    kTransferDownloading = 2,
    kTransferFailedState = 3,
    kTransferUnavailable = 4,
};
inline constexpr int32_t kPreviewReady = 2;

struct MessageView {
    uint64_t id = 0;
    int32_t role = kRoleSystem;
    std::string sender_name;
    std::string text;
    std::string time_text;
    int64_t created_at_ms = 0;  // the message's place among the others
    int32_t delivery_state = kDeliverySending;
    int32_t attachment_kind = kAttachmentNone;
    std::string attachment_tag;
    std::string attachment_name;
    uint64_t attachment_size = 0;
    int32_t attachment_width = 0;
    int32_t attachment_height = 0;
    uint64_t blob_id = 0;
    int32_t transfer_state = kTransferNone;
    // Beside "Transfer failed" on a file from a peer: why, and what to do.
    std::string transfer_note;
    float transfer_progress = 0.0f;
    int32_t preview_state = 0;
    uint64_t preview_blob_id = 0;
    int32_t preview_width = 0;
    int32_t preview_height = 0;
    std::string preview_path;
};

struct TypingEntry {
    uint64_t conversation_id = 0;
    double expires_at = 0.0;  // seconds on ChatApp's frame clock
};

struct ConversationItem {
    uint64_t id = 0;
    std::string title;
    int32_t unread_count = 0;
    uint8_t typing = 0;
    std::string last_preview;
    uint8_t peer_known = 0;
    uint8_t peer_connected = 0;
    uint8_t peer_blocked = 0;  // blocked or revoked: shown, so that it can be undone
};

struct PanelViewModel {
    std::string username;
    std::string room;
    int32_t total_unread = 0;
    uint64_t selected_conversation_id = 0;
    std::vector<ConversationItem> items;
    std::string typing_text;
    std::string identity_text;
    uint8_t identity_available = 0;
};

// Whether a message's delivery state may move from `stored` to `next`: only
// forward, and only a message still sending can fail.
bool delivery_state_may_change(int32_t stored, int32_t next);

// The order of one conversation's messages, live as after a reload (the chat
// store pages in the same order): by creation time, then by id read as the
// signed number the store holds. Arrival order plays no part, so a backlog
// sent again after newer messages still shows where it was written.
bool shown_before(const MessageView& a, const MessageView& b);

class ChatModel {
public:
    ChatModel();

    const ChatRuntimeConfig& config() const { return config_; }
    const std::vector<Conversation>& conversations() const { return conversations_; }
    const std::vector<MessageView>& messages() const { return messages_; }
    const std::vector<PeerInfo>& peers() const { return peers_; }
    // The node ids of the peers this device blocked (or revoked), also those
    // not on the network now.
    bool is_blocked(uint64_t node_id) const;
    const std::vector<TypingEntry>& typing_entries() const { return typing_entries_; }
    const std::string& identity_text() const { return identity_text_; }
    bool identity_available() const { return identity_available_ != 0; }
    int32_t scroll_offset() const { return scroll_offset_; }
    uint64_t selected_conversation_id() const { return selected_conversation_id_; }

    const Conversation* find_conversation(uint64_t id) const;
    const Conversation* selected_conversation() const;
    uint32_t total_unread() const;

    void set_config(const ChatRuntimeConfig& config) { config_ = config; }
    void set_identity(bool available, std::string text);
    void set_conversations(std::vector<Conversation> list) { conversations_ = std::move(list); }
    void set_messages(std::vector<MessageView> list) {
        messages_ = std::move(list);
        view_cleared_ = false;
    }
    // Empties the view of the selected conversation alone: its history stays,
    // and until another page is shown the view says it was cleared.
    void clear_view() {
        messages_.clear();
        view_cleared_ = true;
    }
    bool view_cleared() const { return view_cleared_; }
    void set_peers(std::vector<PeerInfo> list) { peers_ = std::move(list); }
    void set_blocked_nodes(std::vector<uint64_t> node_ids) { blocked_nodes_ = std::move(node_ids); }
    void set_scroll_offset(int32_t offset) { scroll_offset_ = offset < 0 ? 0 : offset; }
    void select_conversation(uint64_t id);
    void set_selected_draft(const std::string& text, int32_t cursor);

    void ensure_conversation(uint64_t id, uint64_t remote_node_id, const std::string& title);
    // Forgets the conversations `gone` holds, except the selected one.
    void remove_conversations(const std::vector<uint64_t>& gone);
    void rename_conversation(uint64_t id, const std::string& title);
    // A conversation not dated yet takes `at_ms` as its creation and update time.
    void date_conversation(uint64_t id, int64_t at_ms);
    void set_last_message(uint64_t id, int64_t at_ms, const std::string& preview);
    void increment_unread(uint64_t id);
    void mark_read(uint64_t id);
    void set_typing(uint64_t conversation_id, bool typing, const std::string& name, double expires_at);
    void expire_typing(double now);

    // Puts the view in its place (shown_before); past kMaxMessageViews the
    // first is dropped.
    void append_message(MessageView view);
    void update_delivery_state(uint64_t message_id, int32_t state);
    // An own message shown Sent that waited for a connection which never
    // came turns Failed; false when no such message is shown.
    bool mark_not_sent(uint64_t message_id);
    void set_attachment_progress(uint64_t blob_id, float fraction);
    void set_attachment_state(uint64_t blob_id, int32_t state);
    // Failed, with why and what to do for a file from a peer.
    void set_attachment_failed(uint64_t blob_id, std::string note);
    // The view of the blob's attachment; null when none is shown.
    const MessageView* attachment_view(uint64_t blob_id) const;
    void set_attachment_preview(uint64_t blob_id, uint64_t preview_blob_id, int32_t width, int32_t height,
                                const std::string& path);

    PanelViewModel snapshot() const;

private:
    Conversation* conversation(uint64_t id);
    MessageView* find_attachment_view(uint64_t blob_id);

    ChatRuntimeConfig config_;
    int32_t scroll_offset_ = 0;
    std::vector<Conversation> conversations_;
    uint64_t selected_conversation_id_ = 0;
    std::vector<MessageView> messages_;
    bool view_cleared_ = false;
    std::vector<PeerInfo> peers_;
    std::vector<uint64_t> blocked_nodes_;
    std::vector<TypingEntry> typing_entries_;
    uint8_t identity_available_ = 0;
    std::string identity_text_;
};

}  // namespace kelvane::plugin::murmel
