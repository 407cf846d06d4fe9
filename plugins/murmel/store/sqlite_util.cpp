#include "murmel/store/sqlite_util.h"

#include "platform/private_file.h"

namespace kelvane::plugin::murmel {

sqlite3_stmt* cached_statement(sqlite3* db, sqlite3_stmt*& slot, const char* sql) {
    if (db == nullptr) return nullptr;
    if (slot == nullptr) {
        // A failed prepare may still leave a handle, so it is finalized and the slot nulled; the
        // next call then tries to prepare again.
        if (sqlite3_prepare_v2(db, sql, -1, &slot, nullptr) != SQLITE_OK) {
            sqlite3_finalize(slot);
            slot = nullptr;
            return nullptr;
        }
    }
    // Reset and unbound before it is handed out, so bindings from an earlier caller never reach
    // this one.
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
}

void finalize_statement(sqlite3_stmt*& slot) {
    sqlite3_finalize(slot);
    slot = nullptr;
}

bool bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the viewed text need not outlive the
    // statement's step.
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

std::string column_text(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    // SQL NULL reads as empty; the byte count keeps any embedded NUL characters.
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

sqlite3* open_database(const std::string& path, std::string* error) {
    // SQLite would make the file with the umask's mode, readable by every local user.
    if (!platform::make_private_file(path, error)) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // The message is read before sqlite3_close, which also releases the handle a failed open
        // may have made.
        if (error != nullptr) *error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    // A pragma that fails leaves the library's default; the store still works.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    return db;
}

}  // namespace kelvane::plugin::murmel
