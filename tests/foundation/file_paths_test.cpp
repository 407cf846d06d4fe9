// Paths in the file system: whether something is there, and a path with the
// links and dots of its existing part resolved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_paths.h"
#include "tests/support/temp_dir.h"

namespace kp = kelvane::platform;

namespace {

using kelvane::test_support::TempDir;

// A link to a missing target counts as absent, so the check looks through links to what they point
// at rather than at the link itself; the empty path is false rather than taken as the current
// folder.
TEST(FilePaths, ExistsFollowsLinksAndRefusesTheEmptyPath) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "x");
    std::filesystem::create_symlink(file, dir.file("good-link"));
    std::filesystem::create_symlink(dir.file("gone"), dir.file("broken-link"));
    EXPECT_TRUE(kp::path_exists(dir.path()));
    EXPECT_TRUE(kp::path_exists(file));
    EXPECT_TRUE(kp::path_exists(dir.file("good-link")));
    EXPECT_FALSE(kp::path_exists(dir.file("broken-link")));
    EXPECT_FALSE(kp::path_exists(dir.file("gone")));
    EXPECT_FALSE(kp::path_exists(""));
}

TEST(FilePaths, RealPathResolvesTheExistingPartAndTidiesTheRest) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("real/tools"));
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
    struct Case {
        std::string path;
        std::string want;
    };
    // The existing prefix has its links resolved, so "link" becomes "real", and the rest is tidied
    // by text alone: "link/missing/../tools/./x" drops "missing/.." and "./" to give real/tools/x
    // although "missing" never exists, and a trailing slash is dropped.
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
        // The empty case is left out here; only real_path's own rule, empty in and empty out, is
        // checked above.
        if (c.path.empty()) continue;
        EXPECT_EQ(kp::real_path(c.path), std::filesystem::weakly_canonical(c.path).string()) << c.path;
    }
}

}  // namespace
