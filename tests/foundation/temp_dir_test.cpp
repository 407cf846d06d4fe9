// The tests' temporary folders keep what a test writes inside them: a name
// that would leave the folder is refused, and a write that did not happen
// fails the test instead of letting it go on without the file.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using kelvane::test_support::read_file;
using kelvane::test_support::TempDir;

TEST(TempDirWrite, RefusesANameThatLeavesTheFolder) {
    TempDir dir;
    for (const char* name : {"../x", "../../../../tmp/owned", "a/../../x", "/x", "", ".", "a/.."}) {
        EXPECT_THROW((void)dir.write(name, "x"), std::invalid_argument) << name;
    }
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path(), ec));
}

TEST(TempDirWrite, WritesEveryNameThatStaysInside) {
    TempDir dir;
    for (const char* name : {"plain", "sub/dir/file", "a/../b", "./c", "dots..name"}) {
        const std::string path = dir.write(name, name);
        EXPECT_EQ(path.rfind(dir.path() + "/", 0), 0u) << path;
        EXPECT_EQ(read_file(path), name);
    }
}

TEST(TempDirWrite, AWriteThatDoesNotHappenThrows) {
    TempDir dir;
    (void)dir.write("file", "x");
    (void)dir.write("folder/inside", "x");
    EXPECT_THROW((void)dir.write("file/below", "y"), std::runtime_error);  // a file where a folder should be
    EXPECT_THROW((void)dir.write("folder", "y"), std::runtime_error);      // a folder where the file should be
    EXPECT_EQ(read_file(dir.file("file")), "x");
}

}  // namespace
