#pragma once
// The chat history in SQLite: conversations (with unread counts, previews and
// drafts) and messages (with their content parts and delivery state). The
// connection is shared with the attachment store, which borrows it.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "murmel/app/chat_model.h"
#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

struct ConversationDraft {
    std::string text;
    int32_t cursor_byte = 0;
};

class ChatStore {
public:
    ChatStore() = default;
    ~ChatStore();
    ChatStore(const ChatStore&) = delete;
    ChatStore& operator=(const ChatStore&) = delete;

    // "murmel.db" when KELVANE_CHAT_SHARED_DB starts with '1', else
    // "murmel_<node id>.db"; inside APPDATA's kelvane\plugins\murmel\ when set.
    static std::string db_path(uint64_t node_id);
    // KELVANE_CHAT_SHARED_DB starts with 1: every device's history in one murmel.db.
    static bool uses_shared_db();
    // Opens (creating) the database and the folders above it, every one made
    // here readable only by the user. False, with the reason in `error` when
    // given, when the folder or the database cannot be made or opened.
    [[nodiscard]] bool open(const std::string& path, std::string* error = nullptr);
    bool is_open() const { return db_ != nullptr; }
    sqlite3* connection() const { return db_; }
    // The tables, and the index of attachments: a database of an earlier
    // release, which has none, gains it here, filled from its messages; the
    // messages any release stored since the last open are indexed here too.
    [[nodiscard]] bool create_schema();
    void close();

    std::vector<Conversation> load_conversations();
    ConversationDraft load_draft(uint64_t conversation_id);
    // The newest `limit` messages (before `before_ms` when not 0), oldest
    // first: by creation time, then by id read as a signed number, the order
    // ChatModel keeps live.
    std::vector<ChatMessage> load_messages(uint64_t conversation_id, int32_t limit, uint64_t before_ms);
    // This node's messages still Sent (never acknowledged), fairly across
    // conversations: the oldest `per_conversation` of each, taken in turns
    // (every conversation's oldest, then every one's second, ...) up to
    // `limit` in all. Within a conversation oldest first.
    std::vector<ChatMessage> load_unacknowledged(uint64_t sender_node_id, int32_t per_conversation, int32_t limit);
    // The oldest `limit` of this node's messages still Sent in one
    // conversation, oldest first; and how many there are.
    std::vector<ChatMessage> load_unacknowledged_to(uint64_t sender_node_id, uint64_t conversation_id, int32_t limit);
    size_t count_unacknowledged_to(uint64_t sender_node_id, uint64_t conversation_id);
    // Whether a message with this id is stored.
    bool has_message(uint64_t message_id);
    // Whether the stored message with this id was written by `sender_node_id`
    // into `conversation_id`.
    bool is_message_to(uint64_t message_id, uint64_t sender_node_id, uint64_t conversation_id);
    // The id of the message from `sender_node_id` in the conversation that
    // carries the blob as its attachment; 0 when there is none. Found through
    // the index of attachments, whatever the length of the conversation.
    uint64_t message_with_blob(uint64_t sender_node_id, uint64_t conversation_id, uint64_t blob_id);
    // Moves the stored state forward only; false when refused or not stored.
    [[nodiscard]] bool update_delivery_state(uint64_t message_id, int32_t state);
    // This node's message to `conversation_id`, stored Sent while it waited
    // for a connection that never came, turns Failed: the one move back the
    // rule above refuses. False when no such message is stored Sent.
    [[nodiscard]] bool mark_not_sent(uint64_t message_id, uint64_t sender_node_id, uint64_t conversation_id);
    [[nodiscard]] bool save_draft(uint64_t conversation_id, const std::string& text, int32_t cursor_byte);
    [[nodiscard]] bool insert_message(const ChatMessage& message);
    [[nodiscard]] bool update_last_message(uint64_t conversation_id, int64_t time_ms, const std::string& preview);
    [[nodiscard]] bool set_unread(uint64_t conversation_id, int32_t count);
    [[nodiscard]] bool upsert_conversation(const Conversation& conversation);

private:
    enum Cached {
        kLoadDraft,
        kPageBefore,
        kPage,
        kUpdateDelivery,
        kSaveDraft,
        kInsert,
        kLastMessage,
        kUnread,
        kHasMessage,
        kMessageTo,
        kWaitingTo,
        kCountWaitingTo,
        kUpsert,
        kMessageWithBlob,
        kIndexBlob,
        kMarkIndexed,
        kCachedCount
    };
    // The cached statement, prepared on first use, reset with its bindings
    // cleared; null when it cannot be prepared.
    sqlite3_stmt* cached(Cached which);
    // Makes the index of attachments, with the trigger that notes every row
    // stored after it, and fills it from every message when either is
    // missing; then indexes the rows noted since the last open. False when
    // that failed (it is tried again at the next open).
    bool index_attachments();
    // Whether the index and its trigger are both in the database.
    bool follows_every_row();
    // Notes in the index the attachments of the rows (id, payload) `sql` selects.
    bool index_rows(const char* sql);
    // Notes the blobs the stored message carries in the index.
    bool index_blobs(uint64_t message_id, const std::vector<ContentPart>& parts);
    // The message, just indexed as it was stored, is no longer one to index at the next open.
    bool mark_indexed(uint64_t message_id);
    // Whether `sql` yields a row.
    bool yields_row(const char* sql);
    bool exec(const char* sql);
    // The message's row alone (kept when its id is stored already).
    bool insert_row(const ChatMessage& message);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[kCachedCount] = {};
};

}  // namespace kelvane::plugin::murmel
