/*
 * Keeps attachment bytes as one file per id in the store folder and one row in the blobs table,
 * with blob_previews mapping a source blob to its preview blob. Local files enter through
 * copy_into_store, which writes and closes the file before inserting the row, and removes the file
 * if any step fails. Received blobs go through create_incoming, then write_chunk calls at checked
 * offsets, then finish_incoming or abort_incoming, with each open FILE handle held in incoming_
 * between those calls. Prepared statements are cached per slot on the borrowed connection and
 * finalized in close, which the destructor also runs; the copy and transfer methods return 0 or
 * false until open has set db_.
 */
#include "murmel/store/blob_store.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "murmel/protocol/clock.h"
#include "murmel/protocol/random.h"
#include "murmel/store/sqlite_util.h"
#include "platform/app_paths.h"
#include "platform/private_file.h"

namespace kelvane::plugin::murmel {
namespace {

// Bytes read and written per step of copy_into_store; the buffer is a local array, so raising this
// grows the stack frame of every copy.
constexpr size_t kCopyBlock = 65536;

// Every bind and read of id goes through id_to_sql and id_from_sql; status holds a BlobStatus as
// its int value, and a row inserted without a filename gets an empty one.
constexpr const char* kCreateBlobs =
    "CREATE TABLE IF NOT EXISTS blobs (id INTEGER PRIMARY KEY, local_path TEXT NOT NULL, filename TEXT NOT NULL "
    "DEFAULT '', mime_type TEXT NOT NULL, byte_size INTEGER NOT NULL, width INTEGER NOT NULL DEFAULT 0, height "
    "INTEGER NOT NULL DEFAULT 0, duration_ms INTEGER NOT NULL DEFAULT 0, created_at_ms INTEGER NOT NULL, status "
    "INTEGER NOT NULL)";
// One preview per source blob: source_blob_id is the key, so store_preview's INSERT OR REPLACE
// swaps an older mapping for the new one.
constexpr const char* kCreatePreviews =
    "CREATE TABLE IF NOT EXISTS blob_previews (source_blob_id INTEGER PRIMARY KEY, preview_blob_id INTEGER NOT "
    "NULL, created_at_ms INTEGER NOT NULL)";
// Parameters ?1 to ?10 must match the bind order in insert_row; id is the primary key, so an id
// that already has a row makes the step fail instead of overwriting it.
constexpr const char* kInsert =
    "INSERT INTO blobs (id, local_path, filename, mime_type, byte_size, width, height,  duration_ms, created_at_ms, "
    "status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
// get reads these columns by index 0 to 9, so a column added to the table must be added here and
// there in the same place.
constexpr const char* kRead =
    "SELECT id, local_path, filename, mime_type, byte_size,        width, height, duration_ms, created_at_ms, status "
    "FROM blobs WHERE id = ?1";
constexpr const char* kStatus = "UPDATE blobs SET status = ?1 WHERE id = ?2";
constexpr const char* kPreviewInsert =
    "INSERT OR REPLACE INTO blob_previews (source_blob_id, preview_blob_id, created_at_ms) VALUES (?1, ?2, ?3)";
constexpr const char* kPreviewRead = "SELECT preview_blob_id FROM blob_previews WHERE source_blob_id = ?1";
// Existence test only; has_preview never loads the preview row itself.
constexpr const char* kPreviewTest = "SELECT 1 FROM blob_previews WHERE source_blob_id = ?1";

struct MimeEntry {
    const char* extension;
    const char* mime;
};

// Compared with file_extension's lower-cased result, so "Photo.PNG" finds image/png; the scan is
// linear and anything unlisted falls to application/octet-stream.
constexpr MimeEntry kMimeTable[] = {
    {".png", "image/png"},  {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},   {".gif", "image/gif"},
    {".bmp", "image/bmp"},  {".webp", "image/webp"},     {".svg", "image/svg+xml"}, {".pdf", "application/pdf"},
    {".txt", "text/plain"}, {".zip", "application/zip"},
};

// The error_code overload swallows every removal error, a missing file included; each caller is
// already on a failure or cleanup path.
void remove_file(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

}  // namespace

// fclose's result is lost here, so callers that must know whether buffered bytes reached the file
// release the pointer and call fclose themselves, as copy_into_store and finish_incoming do.
void BlobStore::FileCloser::operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
}

// Example: "Photo.JPG" gives ".jpg", "archive.tar.gz" gives ".gz", "README" gives an empty string,
// and ".bashrc" gives ".bashrc", since a leading dot counts too.
std::string file_extension(std::string_view filename) {
    const auto dot = filename.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(filename.substr(dot));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::string BlobStore::mime_from_extension(std::string_view filename) {
    const std::string extension = file_extension(filename);
    for (const auto& entry : kMimeTable) {
        if (extension == entry.extension) return entry.mime;
    }
    return "application/octet-stream";
}

// Runs close, so open incoming files are closed and cached statements finalized even when the
// owner never calls close.
BlobStore::~BlobStore() {
    close();
}

// The folder is made before db_ is set, so a folder failure leaves the store closed; a table or
// receipts failure after that returns false with db_ already set.
bool BlobStore::open(sqlite3* db, const std::string& directory) {
    if (db == nullptr) return false;
    // Without its folder no attachment could be kept: the store stays closed.
    if (!platform::make_private_dir(directory, nullptr)) return false;
    db_ = db;
    directory_ = directory;
    if (sqlite3_exec(db_, kCreateBlobs, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    if (sqlite3_exec(db_, kCreatePreviews, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    return receipts_.open(db_);
}

// Clearing incoming_ closes each partly written file through FileCloser and leaves its row in
// status receiving, for fail_unfinished_incoming to settle on the next open.
void BlobStore::close() {
    incoming_.clear();
    finalize_statement(insert_stmt_);
    finalize_statement(read_stmt_);
    finalize_statement(status_stmt_);
    finalize_statement(preview_insert_stmt_);
    finalize_statement(preview_read_stmt_);
    finalize_statement(preview_test_stmt_);
    receipts_.close();
    db_ = nullptr;
}

// 0 from random_id means the source failed; every caller here treats 0 as no id.
uint64_t BlobStore::new_blob_id() {
    return random_id();
}

// Example: directory "/data/blobs" and id 42 give "/data/blobs/blob_42"; the path depends only on
// the id, so finish_incoming and abort_incoming rebuild it instead of reading local_path.
std::string BlobStore::path_for(uint64_t id) const {
    return directory_ + "/blob_" + std::to_string(id);
}

// A null return means the statement could not be had; every caller then gives up with false, 0 or
// an empty record.
sqlite3_stmt* BlobStore::prepared(sqlite3_stmt*& slot, const char* sql) {
    return cached_statement(db_, slot, sql);
}

// width, height, duration_ms and status are bound as 32-bit ints, the rest as 64-bit; only
// SQLITE_DONE counts as success, which a duplicate id does not give.
bool BlobStore::insert_row(const BlobRecord& r) {
    sqlite3_stmt* s = prepared(insert_stmt_, kInsert);
    if (s == nullptr) return false;
    StatementReset reset(s);
    const bool bound =
        sqlite3_bind_int64(s, 1, id_to_sql(r.id)) == SQLITE_OK && bind_text(s, 2, r.local_path) &&
        bind_text(s, 3, r.filename) && bind_text(s, 4, r.mime_type) &&
        sqlite3_bind_int64(s, 5, r.byte_size) == SQLITE_OK && sqlite3_bind_int(s, 6, r.width) == SQLITE_OK &&
        sqlite3_bind_int(s, 7, r.height) == SQLITE_OK && sqlite3_bind_int(s, 8, r.duration_ms) == SQLITE_OK &&
        sqlite3_bind_int64(s, 9, r.created_at_ms) == SQLITE_OK && sqlite3_bind_int(s, 10, r.status) == SQLITE_OK;
    return bound && sqlite3_step(s) == SQLITE_DONE;
}

uint64_t BlobStore::copy_into_store(const std::string& source_path, const std::string& filename,
                                    const std::string& mime_type, int32_t width, int32_t height) {
    if (db_ == nullptr) return 0;
    FilePtr source(std::fopen(source_path.c_str(), "rb"));
    if (!source) return 0;
    const uint64_t id = new_blob_id();
    if (id == 0) return 0;
    const std::string path = path_for(id);
    // Made new: a fresh id never lands on a file that is already there.
    FilePtr target(platform::create_private_file(path));
    if (!target) return 0;

    // 64 KiB on the stack for each call.
    std::array<char, kCopyBlock> block;
    int64_t copied = 0;
    bool ok = true;
    // A short read ends the loop, at end of file or on a read error alike; ferror below tells the
    // two apart. Example: a 150000-byte source is read as 65536, 65536, then 18928 bytes, and
    // copied ends at 150000.
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), source.get());
        if (got > 0 && std::fwrite(block.data(), 1, got, target.get()) != got) ok = false;
        copied += static_cast<int64_t>(got);
        if (!ok || got < block.size()) break;
    }
    // A source that cannot be read (a folder, an I/O error) is no blob.
    if (std::ferror(source.get()) != 0) ok = false;
    // Released first so FileCloser does not close it a second time; a failed close can mean
    // buffered bytes were never written, so it fails the copy.
    if (std::fclose(target.release()) != 0) ok = false;
    if (!ok) {
        remove_file(path);
        return 0;
    }

    BlobRecord record;
    record.id = id;
    record.local_path = path;
    record.filename = filename;
    record.mime_type = mime_type;
    // The size stored is what was actually copied, not anything the caller declared.
    record.byte_size = copied;
    record.width = width;
    record.height = height;
    record.created_at_ms = now_ms();
    record.status = static_cast<int32_t>(BlobStatus::local);
    if (!insert_row(record)) {
        remove_file(path);
        return 0;
    }
    return id;
}

// The last path component becomes the stored name and its extension picks the type; width and
// height stay 0 for imports.
uint64_t BlobStore::import_file(const std::string& source_path) {
    const std::string name = platform::last_component(source_path);
    return copy_into_store(source_path, name, mime_from_extension(name), 0, 0);
}

// incoming_ is checked first so a transfer already running in this run is refused without a query;
// byte_size is stored as given and later bounds every write_chunk.
bool BlobStore::create_incoming(uint64_t blob_id, int64_t byte_size, const std::string& mime_type,
                                const std::string& filename) {
    if (db_ == nullptr || blob_id == 0 || incoming_.count(blob_id) != 0) return false;
    // An id that is already ours stays ours: neither its row nor its file is
    // touched by a peer offering the same id.
    if (get(blob_id).id != 0) return false;
    const std::string path = path_for(blob_id);
    FilePtr file(platform::create_private_file(path));
    if (!file) return false;

    BlobRecord record;
    record.id = blob_id;
    record.local_path = path;
    record.filename = filename;
    record.mime_type = mime_type;
    record.byte_size = byte_size;
    record.created_at_ms = now_ms();
    record.status = static_cast<int32_t>(BlobStatus::receiving);
    // The handle is closed before its file is removed.
    if (!insert_row(record)) {
        file.reset();
        remove_file(path);
        return false;
    }
    // The handle stays here until finish_incoming, abort_incoming or close; write_chunk accepts
    // only ids found in this map.
    incoming_.emplace(blob_id, std::move(file));
    return true;
}

// Each chunk seeks to its own offset, so chunks may arrive in any order or overlap, but each must
// lie wholly inside the announced size. Example: byte_size 100 accepts offset 90 with length 10,
// refuses length 11, and refuses any chunk at offset 100.
bool BlobStore::write_chunk(uint64_t blob_id, uint64_t offset, const void* data, size_t length) {
    if (db_ == nullptr || data == nullptr || length == 0) return false;
    auto it = incoming_.find(blob_id);
    if (it == incoming_.end()) return false;
    // The row is read on every chunk, so the announced size lives only in the database.
    const BlobRecord record = get(blob_id);
    if (record.id == 0 || record.byte_size < 0) return false;
    const auto size = static_cast<uint64_t>(record.byte_size);
    // The bound is written as size - offset only after offset <= size is known, so neither side
    // can wrap around.
    if (offset > size || length > size - offset) return false;
    // Keeps the cast to the signed off_t from turning negative.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    std::FILE* file = it->second.get();
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    // A buffered write: success here does not mean the bytes reached the file; only the fclose in
    // finish_incoming reports that.
    return std::fwrite(data, 1, length, file) == length;
}

// Erasing closes the handle through FileCloser; the row and the file stay as they are.
void BlobStore::forget_incoming(uint64_t blob_id) {
    incoming_.erase(blob_id);
}

// Example: an announced 100 bytes with only offsets 0 to 59 written leaves a 60-byte file, so
// false is returned and the row stays receiving. An id no longer in incoming_ is still checked
// against its file on disk.
bool BlobStore::finish_incoming(uint64_t blob_id) {
    if (db_ == nullptr) return false;
    auto it = incoming_.find(blob_id);
    bool flushed = true;
    if (it != incoming_.end()) {
        flushed = std::fclose(it->second.release()) == 0;
        incoming_.erase(it);
    }
    const BlobRecord record = get(blob_id);
    if (record.id == 0 || !flushed) return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(path_for(blob_id), error);
    // A missing file reads as length 0, which matches only an announced size of 0.
    const int64_t length = error ? 0 : static_cast<int64_t>(size);
    if (length != record.byte_size) return false;
    return set_status(blob_id, static_cast<int32_t>(BlobStatus::received));
}

// Works whether or not the blob is still in incoming_: any handle is closed before the file is
// deleted, and the row keeps its id with status failed.
bool BlobStore::abort_incoming(uint64_t blob_id) {
    if (db_ == nullptr) return false;
    forget_incoming(blob_id);
    remove_file(path_for(blob_id));
    return set_status(blob_id, static_cast<int32_t>(BlobStatus::failed));
}

// Uses its own statement instead of a cached slot and finalizes it on every path; ids are
// collected first, so abort_incoming's updates never run while the select is still stepping.
size_t BlobStore::fail_unfinished_incoming() {
    if (db_ == nullptr) return 0;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT id FROM blobs WHERE status = ?1", -1, &select, nullptr) != SQLITE_OK) {
        sqlite3_finalize(select);
        return 0;
    }
    std::vector<uint64_t> unfinished;
    if (sqlite3_bind_int(select, 1, static_cast<int32_t>(BlobStatus::receiving)) == SQLITE_OK) {
        while (sqlite3_step(select) == SQLITE_ROW) unfinished.push_back(id_from_sql(sqlite3_column_int64(select, 0)));
    }
    sqlite3_finalize(select);
    size_t failed = 0;
    for (uint64_t id : unfinished) {
        if (is_incoming(id)) continue;  // still being written by this run
        if (abort_incoming(id)) ++failed;
    }
    return failed;
}

// Needs a usable status and a file on disk whose size equals byte_size; a missing file gives an
// error and so false.
bool BlobStore::holds_whole_file(const BlobRecord& record) const {
    if (!blob_usable(record) || record.byte_size < 0) return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(record.local_path, error);
    return !error && size == static_cast<uint64_t>(record.byte_size);
}

// Any int is written without checking that it is a BlobStatus; an id with no row changes nothing
// and still gives true, as the UPDATE completes.
bool BlobStore::set_status(uint64_t id, int32_t status) {
    sqlite3_stmt* s = prepared(status_stmt_, kStatus);
    if (s == nullptr) return false;
    StatementReset reset(s);
    return sqlite3_bind_int(s, 1, status) == SQLITE_OK && sqlite3_bind_int64(s, 2, id_to_sql(id)) == SQLITE_OK &&
           sqlite3_step(s) == SQLITE_DONE;
}

// A default record with id 0 stands for no row or a failed read; callers test id != 0.
BlobRecord BlobStore::get(uint64_t id) {
    BlobRecord record;
    sqlite3_stmt* s = prepared(read_stmt_, kRead);
    if (s == nullptr) return record;
    StatementReset reset(s);
    if (sqlite3_bind_int64(s, 1, id_to_sql(id)) != SQLITE_OK || sqlite3_step(s) != SQLITE_ROW) return record;
    record.id = id_from_sql(sqlite3_column_int64(s, 0));
    record.local_path = column_text(s, 1);
    record.filename = column_text(s, 2);
    record.mime_type = column_text(s, 3);
    record.byte_size = sqlite3_column_int64(s, 4);
    record.width = sqlite3_column_int(s, 5);
    record.height = sqlite3_column_int(s, 6);
    record.duration_ms = sqlite3_column_int(s, 7);
    record.created_at_ms = sqlite3_column_int64(s, 8);
    record.status = sqlite3_column_int(s, 9);
    return record;
}

uint64_t BlobStore::store_preview(uint64_t source_blob_id, const std::string& file_path, const std::string& mime_type,
                                  int32_t width, int32_t height) {
    // The preview is copied like an import under the fixed name "preview.jpg", whatever mime_type
    // says, and only then is the mapping written.
    const uint64_t id = copy_into_store(file_path, "preview.jpg", mime_type, width, height);
    if (id == 0) return 0;
    sqlite3_stmt* s = prepared(preview_insert_stmt_, kPreviewInsert);
    if (s == nullptr) return 0;
    StatementReset reset(s);
    const bool ok = sqlite3_bind_int64(s, 1, id_to_sql(source_blob_id)) == SQLITE_OK &&
                    sqlite3_bind_int64(s, 2, id_to_sql(id)) == SQLITE_OK &&
                    sqlite3_bind_int64(s, 3, now_ms()) == SQLITE_OK && sqlite3_step(s) == SQLITE_DONE;
    return ok ? id : 0;
}

// The mapping is read inside its own block, so that statement's reset guard ends before get uses
// another; a mapping to a missing preview row gives get's empty record.
BlobRecord BlobStore::preview_of(uint64_t source_blob_id) {
    uint64_t preview = 0;
    {
        sqlite3_stmt* s = prepared(preview_read_stmt_, kPreviewRead);
        if (s == nullptr) return {};
        StatementReset reset(s);
        if (sqlite3_bind_int64(s, 1, id_to_sql(source_blob_id)) != SQLITE_OK || sqlite3_step(s) != SQLITE_ROW) {
            return {};
        }
        preview = id_from_sql(sqlite3_column_int64(s, 0));
    }
    return get(preview);
}

bool BlobStore::has_preview(uint64_t source_blob_id) {
    sqlite3_stmt* s = prepared(preview_test_stmt_, kPreviewTest);
    if (s == nullptr) return false;
    StatementReset reset(s);
    return sqlite3_bind_int64(s, 1, id_to_sql(source_blob_id)) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
}

}  // namespace kelvane::plugin::murmel
