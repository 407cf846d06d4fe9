/*
 * Keeps the chat's conversations, messages and drafts in SQLite. db_path names the file: one per
 * node, or one shared file when KELVANE_CHAT_SHARED_DB starts with '1'. open makes the private
 * directory and the connection, and create_schema then runs the table script and brings the
 * message_blobs attachment index up to date, so it must follow open. Most queries go through
 * cached(), which prepares each statement of kCachedTexts once, on first use, and hands it back
 * reset; rarer ones are prepared and finalized per call. Ids are stored as signed 64-bit integers
 * with the same bits, and message rows with unknown kinds or states are read back as defaults
 * rather than rejected.
 */
#include "murmel/app/chat_store.h"

#include <algorithm>
#include <string>
#include <variant>

#include "murmel/protocol/payload_codecs.h"
#include "murmel/store/sqlite_util.h"
#include "platform/app_paths.h"
#include "platform/private_file.h"
#include "plugin_support/overloaded.h"

namespace kelvane::plugin::murmel {

namespace {

// The whole script runs through sqlite3_exec at every create_schema, and IF NOT EXISTS lets it run
// again over an existing database without change.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS conversations ("
    "id INTEGER PRIMARY KEY, "
    "kind INTEGER NOT NULL, "
    "remote_node_id INTEGER, "
    "title TEXT NOT NULL, "
    "created_at_ms INTEGER NOT NULL, "
    "updated_at_ms INTEGER NOT NULL, "
    "last_message_at_ms INTEGER NOT NULL DEFAULT 0, "
    "unread_count INTEGER NOT NULL DEFAULT 0, "
    "draft_text TEXT NOT NULL DEFAULT '', "
    "draft_cursor_byte INTEGER NOT NULL DEFAULT 0, "
    "last_preview TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS messages ("
    "id INTEGER PRIMARY KEY, "
    "conversation_id INTEGER NOT NULL, "
    "sender_node_id INTEGER NOT NULL, "
    "sender_name TEXT NOT NULL, "
    "created_at_ms INTEGER NOT NULL, "
    "kind INTEGER NOT NULL, "
    "delivery_state INTEGER NOT NULL, "
    "payload_json TEXT NOT NULL, "
    "FOREIGN KEY(conversation_id) REFERENCES conversations(id));"
    "CREATE INDEX IF NOT EXISTS idx_messages_conv_time ON messages(conversation_id, created_at_ms);"
    // Only messages waiting for an acknowledgement, in the order they go
    // again: small, and the hand-back never walks the delivered history.
    "CREATE INDEX IF NOT EXISTS idx_messages_waiting ON messages(conversation_id, created_at_ms, id) "
    "WHERE delivery_state = 1;"
    "CREATE TABLE IF NOT EXISTS peers_cache ("
    "node_id INTEGER PRIMARY KEY, "
    "display_name TEXT NOT NULL, "
    "last_seen_ms INTEGER NOT NULL, "
    "capabilities INTEGER NOT NULL DEFAULT 0);"
    // Messages stored since the last open that may name an attachment (see
    // kNoteUnindexed below); emptied as each open indexes them.
    "CREATE TABLE IF NOT EXISTS unindexed_messages (message_id INTEGER PRIMARY KEY);";

// Which stored message carries which attachment: the late answer that a file
// arrived finds its message by key, never by reading the conversation. A
// message may carry more than one. Filled as messages are stored; a database
// of an earlier release gains it, filled from its messages, when opened.
constexpr const char* kAttachmentIndex =
    "CREATE TABLE IF NOT EXISTS message_blobs (blob_id INTEGER NOT NULL, message_id INTEGER NOT NULL, "
    "PRIMARY KEY (blob_id, message_id)) WITHOUT ROWID";
// The messages whose parts may name an attachment.
constexpr const char* kMessagesWithAttachments =
    "SELECT id, payload_json FROM messages WHERE instr(payload_json, '\"blob_id\"') > 0";
// An earlier release, which knows no index, still stores messages into a
// database that has one: the trigger, kept in the database itself, notes each
// row that may name an attachment, whichever release stores it, so that an
// open indexes those rows alone instead of reading the whole history again.
// Plain SQL that every SQLite runs; the table it writes is made with the
// other tables at every open, before the trigger.
constexpr const char* kNoteUnindexed =
    "CREATE TRIGGER IF NOT EXISTS note_unindexed_message AFTER INSERT ON messages "
    "WHEN instr(NEW.payload_json, '\"blob_id\"') > 0 "
    "BEGIN INSERT OR IGNORE INTO unindexed_messages (message_id) VALUES (NEW.id); END";
// The index and the trigger both there: every row stored since is noted.
constexpr const char* kFollowsEveryRow =
    "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = 'message_blobs') OR "
    "(type = 'trigger' AND name = 'note_unindexed_message')";
// A single row is enough to show that some stored message still waits to be indexed.
constexpr const char* kAnyUnindexed = "SELECT 1 FROM unindexed_messages LIMIT 1";
// Only notes whose message still exists are read. A note with no matching message drops out of the
// join and is deleted with the rest by kForgetUnindexed.
constexpr const char* kUnindexedRows =
    "SELECT m.id, m.payload_json FROM unindexed_messages u JOIN messages m ON m.id = u.message_id";
constexpr const char* kForgetUnindexed = "DELETE FROM unindexed_messages";

// Conversations with the most recent activity come first, ordered by last_message_at_ms
// descending.
constexpr const char* kListConversations =
    "SELECT id, kind, remote_node_id, title, created_at_ms, updated_at_ms,        last_message_at_ms, unread_count, "
    "draft_text, draft_cursor_byte,        last_preview FROM conversations ORDER BY last_message_at_ms DESC";
constexpr const char* kReadDelivery = "SELECT delivery_state FROM messages WHERE id = ?1";
// This node's messages still Sent, each peer's oldest first: every peer's
// first, then every peer's second, up to ?2 of each and ?3 in all, so that no
// peer's backlog pushes out another's. Within a conversation a message's place
// is its creation time, then its id (as the signed number SQLite holds). The
// state is written out (not bound) so that the index of waiting messages
// serves these queries.
constexpr const char* kListUnacknowledged =
    "SELECT id, conversation_id, sender_node_id, sender_name, created_at_ms, kind, delivery_state, payload_json "
    "FROM (SELECT *, ROW_NUMBER() OVER (PARTITION BY conversation_id ORDER BY created_at_ms, id) AS place "
    "FROM messages WHERE delivery_state = 1 AND sender_node_id = ?1) "
    "WHERE place <= ?2 ORDER BY place, conversation_id LIMIT ?3";
// The same waiting messages for one conversation only, oldest first, up to ?3. ?1 is the sender
// and ?2 the conversation.
constexpr const char* kListUnacknowledgedTo =
    "SELECT id, conversation_id, sender_node_id, sender_name, created_at_ms, kind, delivery_state, payload_json "
    "FROM messages WHERE conversation_id = ?2 AND delivery_state = 1 AND sender_node_id = ?1 "
    "ORDER BY created_at_ms, id LIMIT ?3";
constexpr const char* kCountUnacknowledgedTo =
    "SELECT count(*) FROM messages WHERE conversation_id = ?2 AND delivery_state = 1 AND sender_node_id = ?1";

// Entries are looked up by the Cached value given to cached(), so each entry's position must match
// its enumerator. On conflict, the upsert entry keeps the stored draft columns and created_at_ms.
// It never lets last_message_at_ms go backwards: stored 500 and new 300 stays 500. It keeps the
// old preview when the new one is empty.
const char* const kCachedTexts[] = {
    "SELECT draft_text, draft_cursor_byte FROM conversations WHERE id = ?1",
    "SELECT id, conversation_id, sender_node_id, sender_name,        created_at_ms, kind, delivery_state, payload_json "
    "FROM messages WHERE conversation_id = ?1 AND created_at_ms < ?2 ORDER BY created_at_ms DESC, id DESC LIMIT ?3",
    "SELECT id, conversation_id, sender_node_id, sender_name,        created_at_ms, kind, delivery_state, payload_json "
    "FROM messages WHERE conversation_id = ?1 ORDER BY created_at_ms DESC, id DESC LIMIT ?2",
    "UPDATE messages SET delivery_state = ?1 WHERE id = ?2",
    "UPDATE conversations SET draft_text = ?1, draft_cursor_byte = ?2 WHERE id = ?3",
    "INSERT OR IGNORE INTO messages (id, conversation_id, sender_node_id, sender_name, created_at_ms,  kind, "
    "delivery_state, payload_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
    "UPDATE conversations SET last_message_at_ms = ?1, last_preview = ?2, updated_at_ms = ?1 WHERE id = ?3",
    "UPDATE conversations SET unread_count = ?1 WHERE id = ?2",
    "SELECT 1 FROM messages WHERE id = ?1",
    "SELECT 1 FROM messages WHERE id = ?1 AND sender_node_id = ?2 AND conversation_id = ?3",
    kListUnacknowledgedTo,
    kCountUnacknowledgedTo,
    "INSERT INTO conversations (id, kind, remote_node_id, title, created_at_ms, updated_at_ms,  last_message_at_ms, "
    "unread_count, draft_text, draft_cursor_byte, last_preview) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
    "ON CONFLICT(id) DO UPDATE SET  kind=excluded.kind, remote_node_id=excluded.remote_node_id,  "
    "title=excluded.title, updated_at_ms=excluded.updated_at_ms,  "
    "last_message_at_ms=MAX(conversations.last_message_at_ms, excluded.last_message_at_ms),  "
    "unread_count=excluded.unread_count,  last_preview=CASE WHEN excluded.last_preview != ''    "
    "THEN excluded.last_preview ELSE conversations.last_preview END",
    "SELECT m.id FROM message_blobs b JOIN messages m ON m.id = b.message_id "
    "WHERE b.blob_id = ?3 AND m.conversation_id = ?1 AND m.sender_node_id = ?2 LIMIT 1",
    "INSERT OR IGNORE INTO message_blobs (blob_id, message_id) VALUES (?1, ?2)",
    "DELETE FROM unindexed_messages WHERE message_id = ?1",
};

// Ids are unsigned on our side and stored as the signed integer with the same bits.
sqlite3_int64 as_sql(uint64_t id) {
    return static_cast<sqlite3_int64>(id);
}
// Undoes as_sql: a stored -1 reads back as 18446744073709551615, the largest uint64_t.
uint64_t id_column(sqlite3_stmt* s, int column) {
    return static_cast<uint64_t>(sqlite3_column_int64(s, column));
}

// A NULL column gives an empty string. The length comes from sqlite3_column_bytes, called after
// sqlite3_column_text as SQLite requires, so text that contains zero bytes is kept whole.
std::string text_column(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the string need not outlive the
// step.
void bind_text(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Any stored kind other than system or command result reads as a normal message, so an unknown
// value never fails a load.
int32_t lenient_kind(int64_t kind) {
    return kind == kMessageSystem || kind == kMessageCommandResult ? static_cast<int32_t>(kind) : kMessageNormal;
}

// States outside the Sending to Failed range read as Sending.
int32_t lenient_delivery(int64_t state) {
    return state >= kDeliverySending && state <= kDeliveryFailed ? static_cast<int32_t>(state) : kDeliverySending;
}

bool step_done(sqlite3_stmt* s) {
    return sqlite3_step(s) == SQLITE_DONE;
}

// The blobs a message's parts carry as attachments.
std::vector<uint64_t> attachment_blobs(const std::vector<ContentPart>& parts) {
    // A zero blob id names no blob and is skipped. The same blob named twice appears twice here;
    // the index's INSERT OR IGNORE stores it once.
    std::vector<uint64_t> blobs;
    const auto carries = [&](const Attachment& attachment) {
        if (attachment.blob_id != 0) blobs.push_back(attachment.blob_id);
    };
    // One handler per kind: a kind added to ContentPart does not compile
    // until it says here whether it carries a blob.
    const Overloaded index{
        [](const TextPart&) {},
        [](const NoticePart&) {},
        [&](const ImagePart& image) { carries(image.attachment); },
        [&](const GifPart& gif) { carries(gif.attachment); },
        [&](const FilePart& file) { carries(file.attachment); },
    };
    for (const ContentPart& part : parts) std::visit(index, part);
    return blobs;
}

}  // namespace

ChatStore::~ChatStore() {
    close();
}

// Only the first character counts: "1" or "1yes" select the shared file, while "0" or an unset
// variable do not.
bool ChatStore::uses_shared_db() {
    const std::string shared = platform::env_var("KELVANE_CHAT_SHARED_DB");
    return !shared.empty() && shared[0] == '1';
}

// Example: node 42 without the shared setting gives "murmel_42.db" under kelvane/plugins/murmel in
// the app data directory. With no app data directory, the bare file name is returned.
std::string ChatStore::db_path(uint64_t node_id) {
    std::string name = uses_shared_db() ? std::string("murmel.db") : "murmel_" + std::to_string(node_id) + ".db";
    const std::string base = platform::app_data_dir();
    if (base.empty()) return name;
    return platform::join_path(base, "kelvane/plugins/murmel/" + name);
}

// On a store that is already open, this returns true without looking at path. The parent directory
// is made private first. A path with no separator, or whose only separator is at index 0 as in
// "/murmel.db", skips that step.
bool ChatStore::open(const std::string& path, std::string* error) {
    if (db_ != nullptr) return true;
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0 && !platform::make_private_dir(path.substr(0, slash), error))
        return false;
    db_ = open_database(path, error);
    return db_ != nullptr;
}

// Failure is reported only as false; no error text is kept.
bool ChatStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Needs an open database. The attachment index is brought up to date only after the script
// succeeds.
bool ChatStore::create_schema() {
    if (db_ == nullptr) return false;
    return exec(kSchema) && index_attachments();
}

// True only if the statement prepares and yields at least one row. The statement is finalized
// either way, and finalizing null does nothing.
bool ChatStore::yields_row(const char* sql) {
    sqlite3_stmt* s = nullptr;
    const bool row = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return row;
}

// Counts the message_blobs table and the note_unindexed_message trigger in sqlite_master. 2 means
// both exist; 0 or 1 means rows may have been stored without a note.
bool ChatStore::follows_every_row() {
    sqlite3_stmt* s = nullptr;
    const bool ok = sqlite3_prepare_v2(db_, kFollowsEveryRow, -1, &s, nullptr) == SQLITE_OK;
    const bool both = ok && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) == 2;
    sqlite3_finalize(s);
    return both;
}

bool ChatStore::index_attachments() {
    // The usual open: every row is followed and none came since. Read
    // without taking the write lock.
    if (follows_every_row() && !yields_row(kAnyUnindexed)) return true;
    // One transaction that writes from its start: the index is whole or as
    // it was, and of two hosts sharing one database only the first fills it.
    if (!exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    // Checked again under the write lock, because another host may have filled the index between
    // the first check and BEGIN IMMEDIATE; in that case only its noted rows are read.
    if (!follows_every_row()) {
        // A database of a release without the index, or of one that had the
        // index but did not follow the rows others stored: every message is
        // read once (what is indexed already stays as it is).
        ok = exec(kAttachmentIndex) && exec(kNoteUnindexed) && index_rows(kMessagesWithAttachments);
    }
    // Noted rows are indexed before the note table is emptied, in the same transaction, so a
    // failure leaves the notes for the next open.
    ok = ok && index_rows(kUnindexedRows) && exec(kForgetUnindexed);
    if (ok && exec("COMMIT")) return true;
    // Any failure rolls back the whole transaction, including a newly made table and trigger.
    exec("ROLLBACK");
    return false;
}

// A payload that does not parse is skipped, not counted as a failure. A failed index write, or a
// step that ends in anything but SQLITE_DONE, makes the whole pass fail.
bool ChatStore::index_rows(const char* sql) {
    sqlite3_stmt* rows = nullptr;
    bool ok = sqlite3_prepare_v2(db_, sql, -1, &rows, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(rows)) == SQLITE_ROW) {
        std::vector<ContentPart> parts;
        if (!parse_content_parts(text_column(rows, 1), parts)) continue;
        ok = index_blobs(id_column(rows, 0), parts);
    }
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(rows);
    return ok;
}

// Each blob reuses the cached INSERT OR IGNORE statement, reset after every step, so indexing the
// same pair twice is not an error.
bool ChatStore::index_blobs(uint64_t message_id, const std::vector<ContentPart>& parts) {
    for (uint64_t blob_id : attachment_blobs(parts)) {
        sqlite3_stmt* s = cached(kIndexBlob);
        if (s == nullptr) return false;
        sqlite3_bind_int64(s, 1, as_sql(blob_id));
        sqlite3_bind_int64(s, 2, as_sql(message_id));
        const bool ok = step_done(s);
        sqlite3_reset(s);
        if (!ok) return false;
    }
    return true;
}

// Deletes the note the trigger made for this message, so the next open does not read it again.
bool ChatStore::mark_indexed(uint64_t message_id) {
    sqlite3_stmt* s = cached(kMarkIndexed);
    if (s == nullptr) return false;
    sqlite3_bind_int64(s, 1, as_sql(message_id));
    const bool ok = step_done(s);
    sqlite3_reset(s);
    return ok;
}

// Cached statements are finalized before the connection closes, since sqlite3_close will not close
// while statements remain. The store can be opened again afterwards.
void ChatStore::close() {
    for (sqlite3_stmt*& s : statements_) {
        if (s != nullptr) sqlite3_finalize(s);
        s = nullptr;
    }
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
}

// Prepares on first use only. A failed prepare leaves the slot empty, so the next call tries
// again. Each hand-out is reset with its bindings cleared, so a parameter the caller leaves
// unbound is NULL rather than a previous call's value.
sqlite3_stmt* ChatStore::cached(Cached which) {
    if (db_ == nullptr) return nullptr;
    sqlite3_stmt*& s = statements_[which];
    if (s == nullptr) {
        if (sqlite3_prepare_v2(db_, kCachedTexts[which], -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            s = nullptr;
            return nullptr;
        }
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

// Prepared for each call. An empty list means one of three things: no database, a failed prepare,
// or no conversations.
std::vector<Conversation> ChatStore::load_conversations() {
    std::vector<Conversation> list;
    if (db_ == nullptr) return list;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, kListConversations, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return list;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        Conversation c;
        c.id = id_column(s, 0);
        c.kind = sqlite3_column_int(s, 1);
        c.remote_node_id = id_column(s, 2);
        c.title = text_column(s, 3);
        c.created_at_ms = sqlite3_column_int64(s, 4);
        c.updated_at_ms = sqlite3_column_int64(s, 5);
        c.last_message_at_ms = sqlite3_column_int64(s, 6);
        c.unread_count = sqlite3_column_int(s, 7);
        c.draft_text = text_column(s, 8);
        c.draft_cursor_byte = sqlite3_column_int(s, 9);
        c.last_preview = text_column(s, 10);
        list.push_back(std::move(c));
    }
    sqlite3_finalize(s);
    return list;
}

// An unknown conversation or a closed store gives a default ConversationDraft.
ConversationDraft ChatStore::load_draft(uint64_t conversation_id) {
    ConversationDraft draft;
    sqlite3_stmt* s = cached(kLoadDraft);
    if (s == nullptr) return draft;
    sqlite3_bind_int64(s, 1, as_sql(conversation_id));
    if (sqlite3_step(s) == SQLITE_ROW) {
        draft.text = text_column(s, 0);
        draft.cursor_byte = sqlite3_column_int(s, 1);
    }
    sqlite3_reset(s);
    return draft;
}

namespace {

// A row of the message columns in the order every message query selects them.
ChatMessage message_from_row(sqlite3_stmt* s) {
    // A payload that does not parse yields a message with no parts rather than a failed load.
    ChatMessage m;
    m.id = id_column(s, 0);
    m.conversation_id = id_column(s, 1);
    m.sender_node_id = id_column(s, 2);
    m.sender_name = text_column(s, 3);
    m.created_at_ms = sqlite3_column_int64(s, 4);
    m.kind = lenient_kind(sqlite3_column_int64(s, 5));
    m.delivery_state = lenient_delivery(sqlite3_column_int64(s, 6));
    if (!parse_content_parts(text_column(s, 7), m.parts)) m.parts.clear();
    return m;
}

}  // namespace

// The query reads the newest rows first so that LIMIT keeps the latest ones, then the list is
// reversed into time order: times 1 to 5 with limit 3 read 5, 4, 3 and return 3, 4, 5. A before_ms
// of 0 means no upper bound; otherwise only messages strictly older than it are read.
std::vector<ChatMessage> ChatStore::load_messages(uint64_t conversation_id, int32_t limit, uint64_t before_ms) {
    std::vector<ChatMessage> list;
    sqlite3_stmt* s = cached(before_ms != 0 ? kPageBefore : kPage);
    if (s == nullptr) return list;
    sqlite3_bind_int64(s, 1, as_sql(conversation_id));
    if (before_ms != 0) {
        sqlite3_bind_int64(s, 2, as_sql(before_ms));
        sqlite3_bind_int(s, 3, limit);
    } else {
        sqlite3_bind_int(s, 2, limit);
    }
    while (sqlite3_step(s) == SQLITE_ROW) list.push_back(message_from_row(s));
    sqlite3_reset(s);
    std::reverse(list.begin(), list.end());
    return list;
}

// Example of the interleaving: per_conversation 2 and limit 3, with conversation 1 waiting a1, a2,
// a3 and conversation 2 waiting b1, give places a1=1, b1=1, a2=2, a3=3. The place limit cuts a3,
// and the result is a1, b1, a2.
std::vector<ChatMessage> ChatStore::load_unacknowledged(uint64_t sender_node_id, int32_t per_conversation,
                                                        int32_t limit) {
    std::vector<ChatMessage> list;
    if (db_ == nullptr) return list;
    // Read once per start: prepared for this call only.
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, kListUnacknowledged, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return list;
    }
    sqlite3_bind_int64(s, 1, as_sql(sender_node_id));
    sqlite3_bind_int(s, 2, per_conversation);
    sqlite3_bind_int(s, 3, limit);
    while (sqlite3_step(s) == SQLITE_ROW) list.push_back(message_from_row(s));
    sqlite3_finalize(s);
    return list;
}

std::vector<ChatMessage> ChatStore::load_unacknowledged_to(uint64_t sender_node_id, uint64_t conversation_id,
                                                           int32_t limit) {
    std::vector<ChatMessage> list;
    sqlite3_stmt* s = cached(kWaitingTo);
    if (s == nullptr) return list;
    sqlite3_bind_int64(s, 1, as_sql(sender_node_id));
    sqlite3_bind_int64(s, 2, as_sql(conversation_id));
    sqlite3_bind_int(s, 3, limit);
    while (sqlite3_step(s) == SQLITE_ROW) list.push_back(message_from_row(s));
    sqlite3_reset(s);
    return list;
}

// A failed step or a negative count gives 0.
size_t ChatStore::count_unacknowledged_to(uint64_t sender_node_id, uint64_t conversation_id) {
    sqlite3_stmt* s = cached(kCountWaitingTo);
    if (s == nullptr) return 0;
    sqlite3_bind_int64(s, 1, as_sql(sender_node_id));
    sqlite3_bind_int64(s, 2, as_sql(conversation_id));
    const int64_t count = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// True only when the message exists with that sender in that conversation.
bool ChatStore::is_message_to(uint64_t message_id, uint64_t sender_node_id, uint64_t conversation_id) {
    sqlite3_stmt* s = cached(kMessageTo);
    if (s == nullptr) return false;
    sqlite3_bind_int64(s, 1, as_sql(message_id));
    sqlite3_bind_int64(s, 2, as_sql(sender_node_id));
    sqlite3_bind_int64(s, 3, as_sql(conversation_id));
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return found;
}

// Returns 0 for blob 0, or when no message matches. Parameters are bound in the query's order
// (conversation, sender, blob), not the function's. When several messages match, any one of them
// may be returned.
uint64_t ChatStore::message_with_blob(uint64_t sender_node_id, uint64_t conversation_id, uint64_t blob_id) {
    if (blob_id == 0) return 0;
    sqlite3_stmt* s = cached(kMessageWithBlob);
    if (s == nullptr) return 0;
    sqlite3_bind_int64(s, 1, as_sql(conversation_id));
    sqlite3_bind_int64(s, 2, as_sql(sender_node_id));
    sqlite3_bind_int64(s, 3, as_sql(blob_id));
    const uint64_t found = sqlite3_step(s) == SQLITE_ROW ? id_column(s, 0) : 0;
    sqlite3_reset(s);
    return found;
}

bool ChatStore::has_message(uint64_t message_id) {
    sqlite3_stmt* s = cached(kHasMessage);
    if (s == nullptr) return false;
    sqlite3_bind_int64(s, 1, as_sql(message_id));
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return found;
}

// The stored state is read first, and the new state is written only if delivery_state_may_change
// allows the move from it. An unknown message or a refused move returns false without writing. A
// stored value out of range counts as Sending.
bool ChatStore::update_delivery_state(uint64_t message_id, int32_t state) {
    if (db_ == nullptr) return false;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db_, kReadDelivery, -1, &read, nullptr) != SQLITE_OK) {
        sqlite3_finalize(read);
        return false;
    }
    sqlite3_bind_int64(read, 1, as_sql(message_id));
    const bool found = sqlite3_step(read) == SQLITE_ROW;
    const int32_t stored = found ? lenient_delivery(sqlite3_column_int64(read, 0)) : kDeliverySending;
    sqlite3_finalize(read);
    if (!found || !delivery_state_may_change(stored, state)) return false;
    sqlite3_stmt* s = cached(kUpdateDelivery);
    if (s == nullptr) return false;
    sqlite3_bind_int(s, 1, state);
    sqlite3_bind_int64(s, 2, as_sql(message_id));
    const bool ok = step_done(s);
    sqlite3_reset(s);
    return ok;
}

// Changes only a message still in state 1 with that sender and conversation. It returns false when
// no row matched, so a message already moved on stays as it is.
bool ChatStore::mark_not_sent(uint64_t message_id, uint64_t sender_node_id, uint64_t conversation_id) {
    if (db_ == nullptr) return false;
    // Rare (a peer that did not come back): prepared for this call only.
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "UPDATE messages SET delivery_state = 3 WHERE id = ?1 AND sender_node_id = ?2 AND "
                           "conversation_id = ?3 AND delivery_state = 1",
                           -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_bind_int64(s, 1, as_sql(message_id));
    sqlite3_bind_int64(s, 2, as_sql(sender_node_id));
    sqlite3_bind_int64(s, 3, as_sql(conversation_id));
    const bool ok = step_done(s) && sqlite3_changes(db_) == 1;
    sqlite3_finalize(s);
    return ok;
}

// Writes only the draft columns. An unknown id matches no row and still returns true.
bool ChatStore::save_draft(uint64_t conversation_id, const std::string& text, int32_t cursor_byte) {
    sqlite3_stmt* s = cached(kSaveDraft);
    if (s == nullptr) return false;
    bind_text(s, 1, text);
    sqlite3_bind_int(s, 2, cursor_byte);
    sqlite3_bind_int64(s, 3, as_sql(conversation_id));
    const bool ok = step_done(s);
    sqlite3_reset(s);
    return ok;
}

// A message without attachments is a single insert. With attachments, the row, its message_blobs
// entries and the removal of the trigger's note all happen inside one savepoint, so they are kept
// or undone together.
bool ChatStore::insert_message(const ChatMessage& message) {
    if (db_ == nullptr) return false;
    if (attachment_blobs(message.parts).empty()) return insert_row(message);
    // The message and its place in the index of attachments go together.
    if (!exec("SAVEPOINT insert_message")) return false;
    const bool inserted = insert_row(message);
    // INSERT OR IGNORE leaves a duplicate id unchanged, with zero rows changed. Such a message is
    // not indexed again, and the call still reports success.
    const bool added = inserted && sqlite3_changes(db_) == 1;
    const bool indexed = !added || (index_blobs(message.id, message.parts) && mark_indexed(message.id));
    if (indexed && exec("RELEASE insert_message")) return inserted;
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE is still needed to end
    // it.
    exec("ROLLBACK TO insert_message");
    exec("RELEASE insert_message");
    return false;
}

// The parts are serialized with build_content_parts. The kind is stored through lenient_kind and
// the delivery state as given. A row whose id already exists is ignored.
bool ChatStore::insert_row(const ChatMessage& message) {
    sqlite3_stmt* s = cached(kInsert);
    if (s == nullptr) return false;
    const std::string payload = build_content_parts(message.parts);
    sqlite3_bind_int64(s, 1, as_sql(message.id));
    sqlite3_bind_int64(s, 2, as_sql(message.conversation_id));
    sqlite3_bind_int64(s, 3, as_sql(message.sender_node_id));
    bind_text(s, 4, message.sender_name);
    sqlite3_bind_int64(s, 5, message.created_at_ms);
    sqlite3_bind_int(s, 6, lenient_kind(message.kind));
    sqlite3_bind_int(s, 7, message.delivery_state);
    bind_text(s, 8, payload);
    const bool ok = step_done(s);
    sqlite3_reset(s);
    return ok;
}

// updated_at_ms is set to the same time as last_message_at_ms.
bool ChatStore::update_last_message(uint64_t conversation_id, int64_t time_ms, const std::string& preview) {
    sqlite3_stmt* s = cached(kLastMessage);
    if (s == nullptr) return false;
    sqlite3_bind_int64(s, 1, time_ms);
    bind_text(s, 2, preview);
    sqlite3_bind_int64(s, 3, as_sql(conversation_id));
    const bool ok = step_done(s);
    sqlite3_reset(s);
    return ok;
}

bool ChatStore::set_unread(uint64_t conversation_id, int32_t count) {
    sqlite3_stmt* s = cached(kUnread);
    if (s == nullptr) return false;
    sqlite3_bind_int(s, 1, count);
    sqlite3_bind_int64(s, 2, as_sql(conversation_id));
    const bool ok = step_done(s);
    sqlite3_reset(s);
    return ok;
}

// Binds all eleven columns, but on conflict the statement keeps the stored draft and creation
// time.
bool ChatStore::upsert_conversation(const Conversation& c) {
    sqlite3_stmt* s = cached(kUpsert);
    if (s == nullptr) return false;
    sqlite3_bind_int64(s, 1, as_sql(c.id));
    sqlite3_bind_int(s, 2, c.kind);
    sqlite3_bind_int64(s, 3, as_sql(c.remote_node_id));
    bind_text(s, 4, c.title);
    sqlite3_bind_int64(s, 5, c.created_at_ms);
    sqlite3_bind_int64(s, 6, c.updated_at_ms);
    sqlite3_bind_int64(s, 7, c.last_message_at_ms);
    sqlite3_bind_int(s, 8, c.unread_count);
    bind_text(s, 9, c.draft_text);
    sqlite3_bind_int(s, 10, c.draft_cursor_byte);
    bind_text(s, 11, c.last_preview);
    const bool ok = step_done(s);
    sqlite3_reset(s);
    return ok;
}

}  // namespace kelvane::plugin::murmel
