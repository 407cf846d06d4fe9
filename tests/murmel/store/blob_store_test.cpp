// The blob store on a real SQLite file and real files: imports, incoming
// blobs written chunk by chunk, previews, the MIME table, and rows that
// survive a restart.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "murmel/store/blob_store.h"
#include "tests/support/temp_dir.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
using kelvane::test_support::read_file;
using murmel::BlobStatus;
using murmel::BlobStore;

// Each test gets a new temporary folder holding chat.db and a chat_blobs folder. SetUp opens the
// database first and then the store on it. TearDown closes them in the reverse order.
class BlobStoreTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(dir.file("chat.db").c_str(), &db), SQLITE_OK);
        ASSERT_TRUE(store.open(db, blob_dir));
    }
    void TearDown() override {
        store.close();
        sqlite3_close(db);
    }
    // Simulates a restart: both handles are closed and reopened on the same files, so only what
    // was persisted survives.
    void reopen() {
        store.close();
        sqlite3_close(db);
        ASSERT_EQ(sqlite3_open(dir.file("chat.db").c_str(), &db), SQLITE_OK);
        ASSERT_TRUE(store.open(db, blob_dir));
    }
    bool exists(const std::string& path) const { return std::filesystem::exists(path); }

    // Members initialise in declaration order. dir must come before blob_dir, whose initialiser
    // calls dir.file.
    kelvane::test_support::TempDir dir{"murmel-blobs"};
    std::string blob_dir = dir.file("chat_blobs");
    sqlite3* db = nullptr;
    BlobStore store;
};

TEST_F(BlobStoreTest, ImportCopiesTheFileAndKeepsItsRowAcrossARestart) {
    std::string bytes(200000, '\0');
    // i * 7 truncated to a char gives a non-repeating byte pattern. A copy that dropped or
    // reordered data would then not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const std::string source = dir.write("in/Photo.JPG", bytes);
    const uint64_t id = store.import_file(source);
    ASSERT_NE(id, 0u);
    // Blob files are named blob_<id> inside the blob folder, with the id in decimal.
    EXPECT_EQ(store.path_for(id), blob_dir + "/blob_" + std::to_string(id));
    EXPECT_EQ(read_file(store.path_for(id)), bytes);

    reopen();
    const murmel::BlobRecord r = store.get(id);
    EXPECT_EQ(r.id, id);
    // After the restart, the row keeps the source's base name with its case. The MIME type comes
    // from the extension regardless of case.
    EXPECT_EQ(r.filename, "Photo.JPG");
    EXPECT_EQ(r.mime_type, "image/jpeg");
    EXPECT_EQ(r.byte_size, 200000);
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(r.created_at_ms, 0);
    EXPECT_TRUE(murmel::blob_usable(r));

    const uint64_t empty = store.import_file(dir.write("empty.bin", ""));
    ASSERT_NE(empty, 0u);
    EXPECT_EQ(store.get(empty).byte_size, 0);
    // Both a missing path and a directory make import_file return 0, which is the id the store
    // never hands out.
    EXPECT_EQ(store.import_file(dir.file("missing.txt")), 0u);
    EXPECT_EQ(store.import_file(dir.path()), 0u);  // a folder is no file
}

// A file still coming in when the store closed (or its process was killed)
// never completes: the next open can fail it, deleting the partial file,
// while files whole or coming in now are left alone.
TEST_F(BlobStoreTest, UnfinishedIncomingBlobsOfAnEarlierRunAreFailed) {
    // Blob 11 stops at 3 of its 6 bytes, blob 12 is finished, and own is a local import marked as
    // sending. Together they are the three cases the restart must tell apart.
    ASSERT_TRUE(store.create_incoming(11, 6, "text/plain", "half.txt"));
    ASSERT_TRUE(store.write_chunk(11, 0, "hal", 3));
    ASSERT_TRUE(store.create_incoming(12, 3, "text/plain", "whole.txt"));
    ASSERT_TRUE(store.write_chunk(12, 0, "abc", 3));
    ASSERT_TRUE(store.finish_incoming(12));
    const uint64_t own = store.import_file(dir.write("own.txt", "mine"));
    ASSERT_TRUE(store.set_status(own, static_cast<int32_t>(BlobStatus::sending)));
    EXPECT_FALSE(store.holds_whole_file(store.get(11)));
    reopen();
    // Created after the reopen, blob 13 belongs to this run and must survive the sweep below.
    ASSERT_TRUE(store.create_incoming(13, 3, "text/plain", "now.txt"));  // this run's own

    // Only blob 11 is failed, so the count is 1. Calling again returns 0 because nothing is left
    // to fail.
    EXPECT_EQ(store.fail_unfinished_incoming(), 1u);
    EXPECT_EQ(store.get(11).status, static_cast<int32_t>(BlobStatus::failed));
    EXPECT_FALSE(exists(store.path_for(11)));
    EXPECT_FALSE(store.holds_whole_file(store.get(11)));
    EXPECT_EQ(store.get(12).status, static_cast<int32_t>(BlobStatus::received));
    EXPECT_TRUE(store.holds_whole_file(store.get(12)));
    EXPECT_EQ(store.get(13).status, static_cast<int32_t>(BlobStatus::receiving));
    // An upload not yet confirmed is still a whole, usable file here.
    EXPECT_TRUE(murmel::blob_usable(store.get(own)));
    EXPECT_TRUE(store.holds_whole_file(store.get(own)));
    EXPECT_EQ(store.fail_unfinished_incoming(), 0u);

    // A received row whose file was cut short is not whole.
    std::filesystem::resize_file(store.path_for(12), 2);
    EXPECT_FALSE(store.holds_whole_file(store.get(12)));
    std::filesystem::remove(store.path_for(12));
    EXPECT_FALSE(store.holds_whole_file(store.get(12)));
}

TEST_F(BlobStoreTest, IdsAreRandomAndLargeIdsRoundTrip) {
    const uint64_t a = BlobStore::new_blob_id();
    const uint64_t b = BlobStore::new_blob_id();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // Ids of 2^63 and above are stored as negative integers and come back whole.
    const uint64_t big = 0xF000000000000001ULL;
    ASSERT_TRUE(store.create_incoming(big, 3, "text/plain", "x.txt"));
    ASSERT_TRUE(store.write_chunk(big, 0, "abc", 3));
    ASSERT_TRUE(store.finish_incoming(big));
    EXPECT_EQ(store.get(big).id, big);
    EXPECT_EQ(store.get(big).status, 2);
}

TEST_F(BlobStoreTest, IncomingChunksInAnyOrderThenFinish) {
    const uint64_t id = 1234;
    // Ten bytes are announced. The two five-byte chunks written in reverse order must still
    // assemble as "0123456789".
    ASSERT_TRUE(store.create_incoming(id, 10, "application/zip", "a.zip"));
    EXPECT_EQ(store.get(id).status, 3);
    EXPECT_TRUE(store.is_incoming(id));
    EXPECT_TRUE(store.write_chunk(id, 5, "56789", 5));
    EXPECT_TRUE(store.write_chunk(id, 0, "01234", 5));
    // Past the announced size, empty, or without data: refused, file unchanged.
    EXPECT_FALSE(store.write_chunk(id, 8, "xyz", 3));
    EXPECT_FALSE(store.write_chunk(id, 11, "x", 1));
    // With an offset of UINT64_MAX, offset plus size would wrap around to 0. The chunk must still
    // be refused.
    EXPECT_FALSE(store.write_chunk(id, UINT64_MAX, "x", 1));
    EXPECT_FALSE(store.write_chunk(id, 0, "x", 0));
    EXPECT_FALSE(store.write_chunk(id, 0, nullptr, 1));
    EXPECT_FALSE(store.write_chunk(999, 0, "x", 1));
    ASSERT_TRUE(store.finish_incoming(id));
    EXPECT_EQ(read_file(store.path_for(id)), "0123456789");
    EXPECT_EQ(store.get(id).status, 2);
    EXPECT_FALSE(store.write_chunk(id, 0, "x", 1));  // after the finish
}

// A blob announced at 0 bytes is already complete, so finishing needs no write_chunk at all.
TEST_F(BlobStoreTest, ZeroByteBlobFinishesWithoutChunks) {
    ASSERT_TRUE(store.create_incoming(77, 0, "text/plain", "empty.txt"));
    EXPECT_TRUE(store.finish_incoming(77));
    EXPECT_EQ(store.get(77).status, 2);
}

TEST_F(BlobStoreTest, ShortFileIsNotFinishedAndAbortDeletes) {
    ASSERT_TRUE(store.create_incoming(5, 10, "text/plain", "short.txt"));
    ASSERT_TRUE(store.write_chunk(5, 0, "abc", 3));
    // With only 3 of 10 bytes present, the finish fails and the row keeps its incoming status.
    EXPECT_FALSE(store.finish_incoming(5));
    EXPECT_EQ(store.get(5).status, 3);

    ASSERT_TRUE(store.create_incoming(6, 10, "text/plain", "b.txt"));
    ASSERT_TRUE(store.write_chunk(6, 0, "abc", 3));
    EXPECT_TRUE(store.abort_incoming(6));
    EXPECT_FALSE(exists(store.path_for(6)));
    EXPECT_EQ(store.get(6).status, 4);
    EXPECT_FALSE(store.write_chunk(6, 3, "d", 1));
    // Aborting an id with no row still reports true.
    EXPECT_TRUE(store.abort_incoming(4242));  // no row: still true
}

TEST_F(BlobStoreTest, AnOfferOverAnExistingIdLeavesItsRowAndFileAlone) {
    const std::string bytes = "our own file";
    const uint64_t id = store.import_file(dir.write("mine.txt", bytes));
    ASSERT_NE(id, 0u);
    // An offer for an id that already exists must fail without truncating the file or rewriting
    // its name, type or status.
    EXPECT_FALSE(store.create_incoming(id, 5, "image/png", "evil.png"));
    EXPECT_EQ(read_file(store.path_for(id)), bytes);
    const murmel::BlobRecord r = store.get(id);
    EXPECT_EQ(r.filename, "mine.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(store.is_incoming(id));

    // A stray file without a row is not truncated either.
    const std::string stray = dir.write("chat_blobs/blob_31337", "stray");
    // A file already at blob_31337 with no row also blocks the offer. No row is created for it.
    EXPECT_FALSE(store.create_incoming(31337, 5, "text/plain", "x"));
    EXPECT_EQ(read_file(stray), "stray");
    EXPECT_EQ(store.get(31337).id, 0u);
    // And the same id twice in one run.
    ASSERT_TRUE(store.create_incoming(8, 1, "text/plain", "x"));
    // A second offer for an id created earlier in the same run is refused as well.
    EXPECT_FALSE(store.create_incoming(8, 1, "text/plain", "x"));
}

TEST_F(BlobStoreTest, PreviewsMapToTheLatestOne) {
    const uint64_t source = store.import_file(dir.write("pic.png", "png bytes"));
    EXPECT_FALSE(store.has_preview(source));
    EXPECT_EQ(store.preview_of(source).id, 0u);
    // Two previews are stored for one source. preview_of must return the later one, named
    // preview.jpg whatever the temporary file was called.
    const uint64_t first = store.store_preview(source, dir.write("p1.jpg", "jpeg one"), "image/jpeg", 64, 48);
    const uint64_t second = store.store_preview(source, dir.write("p2.jpg", "jpeg two"), "image/jpeg", 32, 24);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    const murmel::BlobRecord preview = store.preview_of(source);
    EXPECT_EQ(preview.id, second);
    EXPECT_EQ(preview.filename, "preview.jpg");
    EXPECT_EQ(preview.width, 32);
    EXPECT_EQ(preview.height, 24);
    EXPECT_EQ(read_file(preview.local_path), "jpeg two");
    EXPECT_EQ(store.get(first).id, first);  // the older preview stays
    // A missing preview file gives 0, and the existing link is unaffected.
    EXPECT_EQ(store.store_preview(source, dir.file("nope.jpg"), "image/jpeg", 1, 1), 0u);

    // A preview row whose blob was removed by other means.
    ASSERT_EQ(sqlite3_exec(db, ("DELETE FROM blobs WHERE id = " + std::to_string(static_cast<int64_t>(second))).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_TRUE(store.has_preview(source));
    EXPECT_EQ(store.preview_of(source).id, 0u);
}

TEST_F(BlobStoreTest, ClosedStoreAnswersNothing) {
    // close may be called twice. Afterwards every call answers with 0, false or an empty record.
    store.close();
    store.close();
    EXPECT_EQ(store.import_file(dir.write("a.txt", "a")), 0u);
    EXPECT_FALSE(store.create_incoming(1, 1, "text/plain", "a"));
    EXPECT_EQ(store.get(1).id, 0u);
    EXPECT_FALSE(store.set_status(1, 2));
    BlobStore never;
    // A store cannot be opened without a database handle.
    EXPECT_FALSE(never.open(nullptr, dir.path()));
}

TEST(BlobMime, ByExtension) {
    struct Case {
        const char* name;
        const char* mime;
    };
    const Case cases[] = {
        {"a.png", "image/png"},
        {"a.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.bmp", "image/bmp"},
        {"a.webp", "image/webp"},
        {"a.svg", "image/svg+xml"},
        {"a.pdf", "application/pdf"},
        {"notes.TXT", "text/plain"},
        {"a.zip", "application/zip"},
        {"a.tar.gz", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
    };
    // Only the last extension counts, in any letter case. .tar.gz, a name with no dot and a
    // trailing dot all fall back to application/octet-stream.
    for (const auto& c : cases) EXPECT_EQ(BlobStore::mime_from_extension(c.name), c.mime) << c.name;
    // file_extension lowercases its result and keeps the dot. A name with no dot gives an empty
    // text.
    EXPECT_EQ(murmel::file_extension("x.Tar.GZ"), ".gz");
    EXPECT_EQ(murmel::file_extension("none"), "");
}

}  // namespace
