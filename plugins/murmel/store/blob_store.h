#pragma once
// The bytes of attachments: files the user attached, files received from
// peers, and previews of pictures. One file per blob in the blob folder, one
// row per blob in the chat database, whose connection the store borrows from
// the chat store. Host thread only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "murmel/store/file_receipts.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kelvane::plugin::murmel {

enum class BlobStatus : int32_t {
    local = 0,  // imported by the user, or a preview
    // Imported by the user and offered to a peer that has not said it got
    // the file whole: the upload is under way, or it failed.
    sending = 1,
    received = 2,
    receiving = 3,
    failed = 4,
};

// Largest attachment, on both the sending and the receiving side.
inline constexpr int64_t kMaxAttachmentBytes = 16777216;

struct BlobRecord {
    uint64_t id = 0;  // 0: no such row
    std::string local_path;
    std::string filename;
    std::string mime_type;
    int64_t byte_size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t duration_ms = 0;
    int64_t created_at_ms = 0;
    int32_t status = 0;  // BlobStatus
};

// The text from the last "." to the end, ASCII capitals made small; empty
// without a ".".
std::string file_extension(std::string_view filename);

// A blob's file is usable (complete) in these states.
inline bool blob_usable(const BlobRecord& record) {
    return record.id != 0 && (record.status == static_cast<int32_t>(BlobStatus::local) ||
                              record.status == static_cast<int32_t>(BlobStatus::sending) ||
                              record.status == static_cast<int32_t>(BlobStatus::received));
}

class BlobStore {
public:
    BlobStore() = default;
    ~BlobStore();
    BlobStore(const BlobStore&) = delete;
    BlobStore& operator=(const BlobStore&) = delete;

    // Borrows the chat store's connection; creates the folder (readable only
    // by the user) and the tables. False when either cannot be made.
    [[nodiscard]] bool open(sqlite3* db, const std::string& directory);
    bool is_open() const { return db_ != nullptr; }
    // Closes incoming files and finalizes statements; the connection stays
    // the chat store's. A second call does nothing.
    void close();

    // A random id from the operating system's source, never 0.
    static uint64_t new_blob_id();
    std::string path_for(uint64_t id) const;
    const std::string& directory() const { return directory_; }

    // Copies a local file into the store (status local): the new id, or 0.
    [[nodiscard]] uint64_t import_file(const std::string& source_path);

    // Receiving a blob announced by a peer. create_incoming refuses an id that
    // already has a row or a file, touching neither.
    [[nodiscard]] bool create_incoming(uint64_t blob_id, int64_t byte_size, const std::string& mime_type,
                                       const std::string& filename);
    [[nodiscard]] bool write_chunk(uint64_t blob_id, uint64_t offset, const void* data, size_t length);
    // Closes the file; marks the blob received when the file has the announced size.
    [[nodiscard]] bool finish_incoming(uint64_t blob_id);
    // Closes and deletes the file; marks the blob failed.
    [[nodiscard]] bool abort_incoming(uint64_t blob_id);
    bool is_incoming(uint64_t blob_id) const { return incoming_.count(blob_id) != 0; }
    // Blobs still receiving when the store was last closed (or its process
    // ended) will never complete: their files are deleted and their rows
    // marked failed. Called right after open; the number of blobs failed.
    size_t fail_unfinished_incoming();
    // The row is usable and its file is there with the size it should have.
    bool holds_whole_file(const BlobRecord& record) const;

    [[nodiscard]] bool set_status(uint64_t id, int32_t status);
    BlobRecord get(uint64_t id);

    // Copies a finished preview file into the store as "preview.jpg" and maps
    // the source blob to it: the preview's id, or 0.
    [[nodiscard]] uint64_t store_preview(uint64_t source_blob_id, const std::string& file_path,
                                         const std::string& mime_type, int32_t width, int32_t height);
    BlobRecord preview_of(uint64_t source_blob_id);
    bool has_preview(uint64_t source_blob_id);

    static std::string mime_from_extension(std::string_view filename);

    // The files received whole whose answer goes again to their senders.
    FileReceipts& receipts() { return receipts_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };
    using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

    sqlite3_stmt* prepared(sqlite3_stmt*& slot, const char* sql);
    [[nodiscard]] bool insert_row(const BlobRecord& record);
    [[nodiscard]] uint64_t copy_into_store(const std::string& source_path, const std::string& filename,
                                           const std::string& mime_type, int32_t width, int32_t height);
    void forget_incoming(uint64_t blob_id);

    sqlite3* db_ = nullptr;
    std::string directory_;
    std::unordered_map<uint64_t, FilePtr> incoming_;
    FileReceipts receipts_;
    sqlite3_stmt* insert_stmt_ = nullptr;
    sqlite3_stmt* read_stmt_ = nullptr;
    sqlite3_stmt* status_stmt_ = nullptr;
    sqlite3_stmt* preview_insert_stmt_ = nullptr;
    sqlite3_stmt* preview_read_stmt_ = nullptr;
    sqlite3_stmt* preview_test_stmt_ = nullptr;
};

}  // namespace kelvane::plugin::murmel
