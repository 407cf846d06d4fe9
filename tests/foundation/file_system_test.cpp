// Folders and new files made through the platform layer, and paths looked up
// through it, against a real temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_access.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace kp = kelvane::platform;

namespace {

using kelvane::test_support::read_file;
using kelvane::test_support::TempDir;

// stat follows links, so a link to a folder counts too; a missing path gives false rather than an
// error.
bool is_dir(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(MakeDir, MakesOneLevelAndAcceptsAnExistingFolderOnly) {
    TempDir dir;
    EXPECT_TRUE(kp::make_dir(dir.file("a")));
    EXPECT_TRUE(is_dir(dir.file("a")));
    // Making a folder that is already there still reports success.
    EXPECT_TRUE(kp::make_dir(dir.file("a")));
    // Only one level is made: a missing parent makes it fail, and the parent is not created along
    // the way.
    EXPECT_FALSE(kp::make_dir(dir.file("missing/b")));
    EXPECT_FALSE(is_dir(dir.file("missing")));
    const std::string file = dir.write("plain", "x");
    // A plain file under the name is not accepted as the folder.
    EXPECT_FALSE(kp::make_dir(file));
}

TEST(ReadableFileSize, MeasuresRegularFilesOnly) {
    TempDir dir;
    EXPECT_EQ(kp::readable_file_size(dir.write("five", "12345")), 5u);
    EXPECT_EQ(kp::readable_file_size(dir.write("empty", "")), 0u);
    // A folder is not measured, nor is a missing path, so neither has a value.
    EXPECT_FALSE(kp::readable_file_size(dir.path()).has_value());
    EXPECT_FALSE(kp::readable_file_size(dir.file("none")).has_value());
    // /dev/null exists and can be read, yet it is a device rather than a regular file, so no size
    // comes back.
    EXPECT_FALSE(kp::readable_file_size("/dev/null").has_value());
}

TEST(InputFile, ReadsAtAnOffsetWithoutMovingTheReadingPosition) {
    TempDir dir;
    kp::InputFile file(dir.write("digits", "0123456789"));
    ASSERT_TRUE(file.is_open());
    char two[2] = {};
    ASSERT_EQ(file.read(two, 2), 2);
    char at[4] = {};
    ASSERT_EQ(file.read_at(6, at, 4), 4);
    EXPECT_EQ(std::string(at, 4), "6789");
    // From offset 8 only bytes 8 and 9 remain, so 2 of the 4 asked for are read; at offset 10, the
    // file's size, the result is 0.
    EXPECT_EQ(file.read_at(8, at, 4), 2);  // the end cuts it short
    EXPECT_EQ(file.read_at(10, at, 4), 0);
    // The first read left the position at 2, and the read_at calls in between did not move it, so
    // this read gives "23".
    ASSERT_EQ(file.read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "23");
}

TEST(CopyToNewFile, CopiesIntoANewFileAndNeverOpensWhatExists) {
    TempDir dir;
    std::string big(200000, '\0');
    // i * 13 cut to a char repeats every 256 bytes and includes zero bytes, so a copy that stopped
    // at a NUL or slipped an offset would not compare equal.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13);
    const std::string source = dir.write("source.bin", big);

    EXPECT_EQ(kp::copy_to_new_file(source, dir.file("copy.bin")), kp::NewFileCopy::copied);
    EXPECT_EQ(read_file(dir.file("copy.bin")), big);

    const std::string existing = dir.write("existing.txt", "keep");
    // A taken name yields exists, and what the file held is kept.
    EXPECT_EQ(kp::copy_to_new_file(source, existing), kp::NewFileCopy::exists);
    EXPECT_EQ(read_file(existing), "keep");

    // A link planted under the name is neither followed nor replaced.
    const std::string victim = dir.write("victim.txt", "untouched");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("planted").c_str()), 0);
    // The planted link counts as a taken name: exists comes back and the file it points at is not
    // written through it.
    EXPECT_EQ(kp::copy_to_new_file(source, dir.file("planted")), kp::NewFileCopy::exists);
    EXPECT_EQ(read_file(victim), "untouched");

    ASSERT_TRUE(kp::make_dir(dir.file("folder")));
    // A folder under the name also yields exists, not failed.
    EXPECT_EQ(kp::copy_to_new_file(source, dir.file("folder")), kp::NewFileCopy::exists);
}

TEST(CopyToNewFile, AFailedCopyLeavesNoTarget) {
    TempDir dir;
    // A missing source fails, and access with F_OK confirms that no empty target was left behind.
    EXPECT_EQ(kp::copy_to_new_file(dir.file("no-source"), dir.file("target")), kp::NewFileCopy::failed);
    EXPECT_NE(::access(dir.file("target").c_str(), F_OK), 0);
    const std::string source = dir.write("source", "x");
    // A target whose folder does not exist fails as well.
    EXPECT_EQ(kp::copy_to_new_file(source, dir.file("no-folder/target")), kp::NewFileCopy::failed);
    // A source that opens but cannot be read (a folder) leaves nothing behind.
    EXPECT_EQ(kp::copy_to_new_file(dir.path(), dir.file("from-folder")), kp::NewFileCopy::failed);
    EXPECT_NE(::access(dir.file("from-folder").c_str(), F_OK), 0);
}

TEST(PathExists, FollowsLinksAndRefusesTheEmptyPath) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "x");
    std::filesystem::create_symlink(file, dir.file("good-link"));
    // The link to "gone" is made while nothing is there, so it dangles from the start.
    std::filesystem::create_symlink(dir.file("gone"), dir.file("broken-link"));
    EXPECT_TRUE(kp::path_exists(dir.path()));
    EXPECT_TRUE(kp::path_exists(file));
    EXPECT_TRUE(kp::path_exists(dir.file("good-link")));
    EXPECT_FALSE(kp::path_exists(dir.file("broken-link")));
    EXPECT_FALSE(kp::path_exists(dir.file("gone")));
    EXPECT_FALSE(kp::path_exists(""));
}

TEST(RealPath, ResolvesTheExistingPartAndTidiesTheRest) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("real/tools"));
    // Every case that starts with link/ goes through this folder link to "real".
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
    struct Case {
        std::string path;
        std::string want;
    };
    const Case cases[] = {
        {dir.file("link/tools"), dir.file("real/tools")},
        {dir.file("link/tools/yt-dlp"), dir.file("real/tools/yt-dlp")},
        {dir.file("link/missing/../tools/./x"), dir.file("real/tools/x")},
        {dir.file("link/../real/tools/"), dir.file("real/tools")},
        {"/nonexistent-top/a/../b", "/nonexistent-top/b"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kp::real_path(c.path), c.want) << c.path;
    // As the standard library's weakly canonical form, for the same cases.
    for (const Case& c : cases) {
        // weakly_canonical is not asked about the empty path.
        if (c.path.empty()) continue;
        EXPECT_EQ(kp::real_path(c.path), std::filesystem::weakly_canonical(c.path).string()) << c.path;
    }
}

}  // namespace
