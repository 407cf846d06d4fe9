/*
 * Tests copy_received_file, which copies a received blob's bytes into a downloads folder under a
 * name taken from the offered filename and returns the path it wrote, or an empty string when the
 * copy fails. Each case builds a BlobRecord with `received`, whose blob is a real file in a fresh
 * TempDir. The cases then check how names are chosen: taken names gain a suffix, path parts and
 * stray characters are dropped, and no earlier file is ever overwritten.
 */
#include "murmel/app/received_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/murmel/support/hostile_names.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::murmel {
namespace {

using kelvane::test_support::read_file;
using kelvane::test_support::TempDir;

// Returns a record marked received whose local_path is a real file holding `bytes` at
// blobs/blob_<id>. Reusing an id rewrites that blob, but each copy has already returned before the
// next record is made.
BlobRecord received(TempDir& dir, uint64_t id, const std::string& filename, const std::string& bytes) {
    BlobRecord r;
    r.id = id;
    r.local_path = dir.write("blobs/blob_" + std::to_string(id), bytes);
    r.filename = filename;
    r.status = static_cast<int32_t>(BlobStatus::received);
    return r;
}

TEST(ReceivedFile, NamesCollideIntoNewFilesAndNeverReplace) {
    TempDir dir;
    const std::string downloads = dir.path() + "/downloads";
    ASSERT_EQ(::mkdir(downloads.c_str(), 0755), 0);
    EXPECT_EQ(copy_received_file(received(dir, 5, "a.txt", "first"), downloads), downloads + "/a.txt");
    // a.txt is taken, so id 9 goes before the extension and gives a_9.txt.
    EXPECT_EQ(copy_received_file(received(dir, 9, "a.txt", "second"), downloads), downloads + "/a_9.txt");
    // Both a.txt and a_9.txt are taken, so a counter follows the id and gives a_9_2.txt.
    EXPECT_EQ(copy_received_file(received(dir, 9, "a.txt", "third"), downloads), downloads + "/a_9_2.txt");
    EXPECT_EQ(copy_received_file(received(dir, 42, "notes", "n"), downloads), downloads + "/notes");
    // A name with no extension takes the id at its end, giving notes_42.
    EXPECT_EQ(copy_received_file(received(dir, 42, "notes", "m"), downloads), downloads + "/notes_42");
    // The first file still holds its own bytes, so later copies only added files.
    EXPECT_EQ(read_file(downloads + "/a.txt"), "first");
    EXPECT_EQ(read_file(downloads + "/a_9.txt"), "second");
    EXPECT_EQ(read_file(downloads + "/a_9_2.txt"), "third");
}

TEST(ReceivedFile, HostileNamesStayInTheFolder) {
    TempDir dir;
    const std::string downloads = dir.path() + "/downloads";
    ASSERT_EQ(::mkdir(downloads.c_str(), 0755), 0);
    // Only the last path component survives, whether the separator is '/' or '\\'.
    EXPECT_EQ(copy_received_file(received(dir, 1, "../../evil.sh", "x"), downloads), downloads + "/evil.sh");
    EXPECT_EQ(copy_received_file(received(dir, 2, "..\\..\\win.bat", "x"), downloads), downloads + "/win.bat");
    EXPECT_EQ(copy_received_file(received(dir, 3, "/etc/passwd", "x"), downloads), downloads + "/passwd");
    // ".." leaves no usable name, so the fallback "file" is used.
    EXPECT_EQ(copy_received_file(received(dir, 4, "..", "x"), downloads), downloads + "/file");
    // "dir/" also falls back to "file", which id 4 already took, so it becomes file_5.
    EXPECT_EQ(copy_received_file(received(dir, 5, "dir/", "x"), downloads), downloads + "/file_5");
    // The newline and the colon are dropped: "a\nb:c" becomes "abc".
    EXPECT_EQ(copy_received_file(received(dir, 6, "a\nb:c", "x"), downloads), downloads + "/abc");
    EXPECT_EQ(read_file(dir.path() + "/evil.sh"), "");
}

TEST(ReceivedFile, EveryHostileNameIsCopiedUnderItsSafeNameInsideTheFolder) {
    // Each hostile name gets its own TempDir, so no earlier copy can add a collision suffix to the
    // expected name.
    for (const auto& name : murmel_test::hostile_file_names()) {
        SCOPED_TRACE(name.offered);
        TempDir dir;
        const std::string downloads = dir.path() + "/downloads";
        ASSERT_EQ(::mkdir(downloads.c_str(), 0755), 0);
        EXPECT_EQ(copy_received_file(received(dir, 3, name.offered, "bytes"), downloads), downloads + "/" + name.kept);
        EXPECT_EQ(read_file(downloads + "/" + name.kept), "bytes");
    }
}

TEST(ReceivedFile, AFailedCopyLeavesNothing) {
    TempDir dir;
    const std::string downloads = dir.path() + "/downloads";
    ASSERT_EQ(::mkdir(downloads.c_str(), 0755), 0);
    // The record points at a blob path that was never written.
    BlobRecord missing = received(dir, 7, "gone.bin", "x");
    missing.local_path = dir.file("blobs/none");
    EXPECT_EQ(copy_received_file(missing, downloads), "");
    // The failed copy must not leave even an empty destination file.
    EXPECT_EQ(::access((downloads + "/gone.bin").c_str(), F_OK), -1);
    // A destination folder that does not exist also yields an empty result.
    EXPECT_EQ(copy_received_file(received(dir, 8, "x.bin", "x"), dir.file("no-such-folder")), "");
}

}  // namespace
}  // namespace kelvane::plugin::murmel
