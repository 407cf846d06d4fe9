#pragma once
// What earlier releases of murmel do to a chat database, each from a
// connection of its own as that program would: the one before the index of
// attachments stores a message with its one insert and knows nothing of the
// index; the one that made the index filled it only when it was missing.

#include <sqlite3.h>

#include <string>

#include "murmel/app/chat_model.h"
#include "murmel/protocol/payload_codecs.h"

namespace murmel_test {

// A database as the release before the index leaves it: none of the index.
inline constexpr const char* kAsReleaseWithoutIndex =
    "DROP TRIGGER IF EXISTS note_unindexed_message; DROP TABLE IF EXISTS unindexed_messages; "
    "DROP TABLE IF EXISTS message_blobs";
// A database as the release that made the index leaves it: the index, and
// nothing that notes the rows other releases store.
inline constexpr const char* kAsReleaseWithIndexOnly =
    "DROP TRIGGER IF EXISTS note_unindexed_message; DROP TABLE IF EXISTS unindexed_messages";

// Runs `sql` on the database at `path`; empty, or what SQLite said.
inline std::string run_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = "cannot open " + path;
    } else {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            error = message != nullptr ? message : "failed";
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return error;
}

// The release before the index stores `m`: its insert, its payload; empty,
// or what SQLite said.
inline std::string store_as_release_without_index(const std::string& path,
                                                  const kelvane::plugin::murmel::ChatMessage& m) {
    sqlite3* db = nullptr;
    std::string error;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = "cannot open " + path;
    } else if (sqlite3_prepare_v2(db,
                                  "INSERT OR IGNORE INTO messages (id, conversation_id, sender_node_id, sender_name, "
                                  "created_at_ms,  kind, delivery_state, payload_json) VALUES (?1, ?2, ?3, ?4, ?5, "
                                  "?6, ?7, ?8)",
                                  -1, &s, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
    } else {
        const std::string payload = kelvane::plugin::murmel::build_content_parts(m.parts);
        sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(m.id));
        sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(m.conversation_id));
        sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(m.sender_node_id));
        sqlite3_bind_text(s, 4, m.sender_name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 5, m.created_at_ms);
        sqlite3_bind_int(s, 6, m.kind);
        sqlite3_bind_int(s, 7, m.delivery_state);
        sqlite3_bind_text(s, 8, payload.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE) error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return error;
}

}  // namespace murmel_test
