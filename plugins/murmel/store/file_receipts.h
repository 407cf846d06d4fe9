#pragma once
// The files this side received whole, with the peer that sent each. The
// answer that a file is whole goes over one connection and is lost with it
// (the sender's host paused past its keep-alive, quit or was killed), and
// nothing in the sender's own frames asks again: so the answer goes again on
// the sender's later sessions, for a bounded while. Borrows the chat
// database's connection, as the blob store does. Host thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvane::plugin::murmel {

class FileReceipts {
public:
    // Answers repeated per peer: its newest files only, so that a session's
    // start never floods the link.
    static constexpr size_t kPerPeer = 32;
    // How long a file's answer goes again: a sender away for longer keeps
    // the upload it could not confirm as failed.
    static constexpr int64_t kKeptMs = 7LL * 24 * 60 * 60 * 1000;

    FileReceipts() = default;
    ~FileReceipts();
    FileReceipts(const FileReceipts&) = delete;
    FileReceipts& operator=(const FileReceipts&) = delete;

    // Creates the table; false when it cannot be made.
    [[nodiscard]] bool open(sqlite3* db);
    void close();

    // The blob from `peer` is whole here since `at_ms` (wall clock). Drops
    // what falls outside the bounds.
    bool note(uint64_t blob_id, uint64_t peer, int64_t at_ms);
    // The blobs whose answer goes again to `peer`, newest first: at most
    // kPerPeer, noted less than kKeptMs before `now_ms`.
    std::vector<uint64_t> recent(uint64_t peer, int64_t now_ms);

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_stmt_ = nullptr;
    sqlite3_stmt* trim_peer_stmt_ = nullptr;
    sqlite3_stmt* trim_old_stmt_ = nullptr;
    sqlite3_stmt* recent_stmt_ = nullptr;
};

}  // namespace kelvane::plugin::murmel
