// A program run as an ordinary user is started from a folder open to others:
// copy_open_to_others puts it there as a hard link when the file is open to
// others already (nothing is copied), and as a copy only where a link cannot
// serve, so the file it was given keeps its mode either way.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using kelvane::test_support::copy_open_to_others;
using kelvane::test_support::read_file;
using kelvane::test_support::TempDir;

struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

bool same_file(const std::string& a, const std::string& b) {
    const struct stat x = stat_of(a);
    const struct stat y = stat_of(b);
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string program(const TempDir& dir, const std::string& name, mode_t mode) {
    const std::string path = dir.write(name, "#!/bin/sh\necho " + name + "\n");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

TEST(CopyOpenToOthers, LinksAFileOpenToOthersAndCopiesOneThatIsNot) {
    TempDir build("open-build");
    TempDir rows("open-rows");

    const std::string open = program(build, "host", 0755);
    const std::string linked = copy_open_to_others(open, rows.path());
    EXPECT_EQ(linked, rows.file("host"));
    EXPECT_TRUE(same_file(open, linked));
    // Made again for the next row: the name is taken over.
    EXPECT_EQ(copy_open_to_others(open, rows.path()), linked);
    EXPECT_TRUE(same_file(open, linked));

    const std::string closed = program(build, "private", 0700);
    const std::string copied = copy_open_to_others(closed, rows.path());
    EXPECT_EQ(copied, rows.file("private"));
    EXPECT_FALSE(same_file(closed, copied));
    EXPECT_EQ(read_file(copied), read_file(closed));
    EXPECT_EQ(stat_of(copied).st_mode & 07777, 0755u);
    EXPECT_EQ(stat_of(closed).st_mode & 07777, 0700u);  // left as the build made it

    // In its own folder the file is what it is, never emptied by its own copy.
    EXPECT_EQ(copy_open_to_others(open, build.path()), open);
    EXPECT_EQ(read_file(open), "#!/bin/sh\necho host\n");

    EXPECT_EQ(copy_open_to_others(build.file("none"), rows.path()), "");
}

// A folder on another file system cannot hold a link to the file: a copy goes there.
TEST(CopyOpenToOthers, CopiesWhereALinkFails) {
    TempDir build("open-build");
    const std::string open = program(build, "host", 0755);
    std::string elsewhere = "/dev/shm/open-rows-XXXXXX";
    if (::mkdtemp(elsewhere.data()) == nullptr) elsewhere.clear();
    struct stat shm {};
    if (elsewhere.empty() || ::stat(elsewhere.c_str(), &shm) != 0 || shm.st_dev == stat_of(open).st_dev) {
        kelvane::test_support::remove_tree(elsewhere);
        GTEST_SKIP() << "no folder on another file system than " << build.path();
    }
    const std::string copied = copy_open_to_others(open, elsewhere);
    EXPECT_EQ(copied, elsewhere + "/host");
    EXPECT_FALSE(same_file(open, copied));
    EXPECT_EQ(read_file(copied), read_file(open));
    EXPECT_EQ(stat_of(copied).st_mode & 07777, 0755u);
    kelvane::test_support::remove_tree(elsewhere);
}

}  // namespace
