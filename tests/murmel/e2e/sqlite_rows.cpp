/*
 * Opens a database read-only, runs one statement and flattens its rows into text. Failures come
 * back as a single parenthesised line instead of an error, so a test's equality check prints the
 * reason.
 */
#include "murmel/e2e/sqlite_rows.h"

#include <sqlite3.h>

namespace murmel_e2e {

std::vector<std::string> sqlite_rows(const std::string& path, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when opening fails, so it is closed here as
        // well.
        sqlite3_close(db);
        return {"(cannot open " + path + ")"};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* text = sqlite3_column_text(st, i);
                // NULL columns become empty text between the separators.
                row += (i > 0 ? "|" : "") + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            }
            out.push_back(row);
        }
    } else {
        out.push_back(std::string("(bad query: ") + sqlite3_errmsg(db) + ")");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace murmel_e2e
