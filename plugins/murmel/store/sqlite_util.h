#pragma once
// Small helpers shared by murmel's SQLite stores: cached statements prepared on
// first use and reset after every use, so a statement never keeps a read
// transaction open between calls.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::plugin::murmel {

// The statement in `slot`, prepared from `sql` the first time; null when it
// cannot be prepared (the next call tries again). Reset and unbound.
sqlite3_stmt* cached_statement(sqlite3* db, sqlite3_stmt*& slot, const char* sql);

void finalize_statement(sqlite3_stmt*& slot);

// Resets the statement when the scope ends, whichever way it is left.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementReset() {
        if (statement_ != nullptr) sqlite3_reset(statement_);
    }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* statement_;
};

[[nodiscard]] bool bind_text(sqlite3_stmt* statement, int index, std::string_view text);
std::string column_text(sqlite3_stmt* statement, int column);

// The tables keep 64-bit ids as the signed integer with the same bits.
inline int64_t id_to_sql(uint64_t id) {
    return static_cast<int64_t>(id);
}
inline uint64_t id_from_sql(int64_t value) {
    return static_cast<uint64_t>(value);
}

// Opens (creating) a database file with the settings every murmel store
// uses: WAL journal, synchronous NORMAL, foreign keys, a 2,000 ms busy time-out.
// A new file is made readable only by the user before SQLite opens it; SQLite
// gives its journal, WAL and shared-memory files the database file's mode.
// Null on failure, with the reason in `error` when given.
[[nodiscard]] sqlite3* open_database(const std::string& path, std::string* error = nullptr);

}  // namespace kelvane::plugin::murmel
