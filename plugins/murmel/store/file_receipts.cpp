/*
 * Records which peer each received blob came from and when, in a file_receipts table on a
 * connection opened elsewhere, and lists the recent ones per peer. note inserts or replaces a
 * blob's row, then trims that peer to its newest kPerPeer rows and drops every row older than
 * kKeptMs before the noted time; recent applies the same two limits when reading. open must
 * succeed before note or recent do anything, and close finalizes the cached statements.
 */
#include "murmel/store/file_receipts.h"

#include "murmel/store/sqlite_util.h"

namespace kelvane::plugin::murmel {
namespace {

// A table of its own: a build that does not know it opens the database as
// before and leaves it alone.
constexpr const char* kCreateReceipts =
    "CREATE TABLE IF NOT EXISTS file_receipts (blob_id INTEGER PRIMARY KEY, peer_node_id INTEGER NOT NULL, "
    "received_at_ms INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_file_receipts_peer ON file_receipts(peer_node_id, received_at_ms);";
// Keyed by blob_id, so noting a blob again moves it to the new peer and time instead of adding a
// row.
constexpr const char* kInsertReceipt =
    "INSERT OR REPLACE INTO file_receipts (blob_id, peer_node_id, received_at_ms) VALUES (?1, ?2, ?3)";
// blob_id is the INTEGER PRIMARY KEY and so the rowid, so receipts at the same millisecond are
// ordered by the larger id.
constexpr const char* kTrimPeerReceipts =
    "DELETE FROM file_receipts WHERE peer_node_id = ?1 AND blob_id NOT IN (SELECT blob_id FROM file_receipts "
    "WHERE peer_node_id = ?1 ORDER BY received_at_ms DESC, rowid DESC LIMIT ?2)";
constexpr const char* kTrimOldReceipts = "DELETE FROM file_receipts WHERE received_at_ms < ?1";
// Same order and limits as the trims, so recent returns the rows a trim would keep, newest first.
constexpr const char* kRecentReceipts =
    "SELECT blob_id FROM file_receipts WHERE peer_node_id = ?1 AND received_at_ms >= ?2 "
    "ORDER BY received_at_ms DESC, rowid DESC LIMIT ?3";

}  // namespace

FileReceipts::~FileReceipts() {
    close();
}

bool FileReceipts::open(sqlite3* db) {
    if (db == nullptr) return false;
    if (sqlite3_exec(db, kCreateReceipts, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    db_ = db;
    return true;
}

void FileReceipts::close() {
    finalize_statement(insert_stmt_);
    finalize_statement(trim_peer_stmt_);
    finalize_statement(trim_old_stmt_);
    finalize_statement(recent_stmt_);
    db_ = nullptr;
}

// Only the insert decides the result; the two trims run afterwards and their failures are ignored,
// leaving extra rows until a later note.
bool FileReceipts::note(uint64_t blob_id, uint64_t peer, int64_t at_ms) {
    if (db_ == nullptr) return false;
    sqlite3_stmt* insert = cached_statement(db_, insert_stmt_, kInsertReceipt);
    if (insert == nullptr) return false;
    {
        StatementReset reset(insert);
        const bool inserted = sqlite3_bind_int64(insert, 1, id_to_sql(blob_id)) == SQLITE_OK &&
                              sqlite3_bind_int64(insert, 2, id_to_sql(peer)) == SQLITE_OK &&
                              sqlite3_bind_int64(insert, 3, at_ms) == SQLITE_OK && sqlite3_step(insert) == SQLITE_DONE;
        if (!inserted) return false;
    }
    if (sqlite3_stmt* trim = cached_statement(db_, trim_peer_stmt_, kTrimPeerReceipts)) {
        StatementReset reset(trim);
        if (sqlite3_bind_int64(trim, 1, id_to_sql(peer)) == SQLITE_OK &&
            sqlite3_bind_int64(trim, 2, static_cast<int64_t>(kPerPeer)) == SQLITE_OK)
            sqlite3_step(trim);
    }
    if (sqlite3_stmt* trim = cached_statement(db_, trim_old_stmt_, kTrimOldReceipts)) {
        StatementReset reset(trim);
        // Age is measured from at_ms, the time just noted, not from a clock read here.
        if (sqlite3_bind_int64(trim, 1, at_ms - kKeptMs) == SQLITE_OK) sqlite3_step(trim);
    }
    return true;
}

// An empty vector means no receipts, a closed store or a failed query alike.
std::vector<uint64_t> FileReceipts::recent(uint64_t peer, int64_t now_ms) {
    std::vector<uint64_t> blobs;
    if (db_ == nullptr) return blobs;
    sqlite3_stmt* s = cached_statement(db_, recent_stmt_, kRecentReceipts);
    if (s == nullptr) return blobs;
    StatementReset reset(s);
    if (sqlite3_bind_int64(s, 1, id_to_sql(peer)) != SQLITE_OK ||
        sqlite3_bind_int64(s, 2, now_ms - kKeptMs) != SQLITE_OK ||
        sqlite3_bind_int64(s, 3, static_cast<int64_t>(kPerPeer)) != SQLITE_OK)
        return blobs;
    while (sqlite3_step(s) == SQLITE_ROW) blobs.push_back(id_from_sql(sqlite3_column_int64(s, 0)));
    return blobs;
}

}  // namespace kelvane::plugin::murmel
