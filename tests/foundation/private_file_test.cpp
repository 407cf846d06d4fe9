// Files and folders made readable only by the user, and the ones made in the
// user's usual mode, against a real temporary folder and a umask that would
// let others read.
#include "platform/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/file_system.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace kp = kelvane::platform;

namespace {

using kelvane::test_support::file_mode;
using kelvane::test_support::read_file;
using kelvane::test_support::ScopedUmask;
using kelvane::test_support::TempDir;

TEST(PrivateFiles, AreTheUsersAloneWhateverTheUmask) {
    TempDir dir;
    const ScopedUmask open_umask(0);
    std::string why;
    ASSERT_TRUE(kp::make_private_dir(dir.file("a/b"), &why)) << why;
    EXPECT_EQ(file_mode(dir.file("a")), 0700);
    EXPECT_EQ(file_mode(dir.file("a/b")), 0700);

    ASSERT_TRUE(kp::make_private_file(dir.file("a/b/store.db"), &why)) << why;
    EXPECT_EQ(file_mode(dir.file("a/b/store.db")), 0600);
    EXPECT_EQ(read_file(dir.file("a/b/store.db")), "");

    std::FILE* made = kp::create_private_file(dir.file("a/b/blob"));
    ASSERT_NE(made, nullptr);
    EXPECT_GE(std::fputs("bytes", made), 0);
    EXPECT_EQ(std::fclose(made), 0);
    EXPECT_EQ(file_mode(dir.file("a/b/blob")), 0600);
    EXPECT_EQ(read_file(dir.file("a/b/blob")), "bytes");
}

TEST(PrivateFiles, LeaveWhatExistsAsItIs) {
    TempDir dir;
    const std::string existing = dir.write("existing", "kept");
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    std::string why;
    EXPECT_TRUE(kp::make_private_file(existing, &why)) << why;
    EXPECT_EQ(read_file(existing), "kept");
    EXPECT_EQ(file_mode(existing), 0640);

    // A new file is never opened through a name that is taken, a link included.
    EXPECT_EQ(kp::create_private_file(existing), nullptr);
    EXPECT_EQ(read_file(existing), "kept");
    ASSERT_EQ(::symlink(existing.c_str(), dir.file("planted").c_str()), 0);
    EXPECT_EQ(kp::create_private_file(dir.file("planted")), nullptr);
    EXPECT_EQ(read_file(existing), "kept");
}

TEST(PrivateFiles, SayWhyTheyCouldNotBeMade) {
    TempDir dir;
    const std::string plain = dir.write("plain", "x");
    std::string why;
    EXPECT_FALSE(kp::make_private_file(dir.file("missing/store.db"), &why));
    EXPECT_NE(why.find("missing/store.db"), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(kp::make_private_dir(plain + "/sub", &why));
    EXPECT_NE(why.find("plain"), std::string::npos) << why;
    EXPECT_EQ(kp::create_private_file(dir.file("missing/blob")), nullptr);
}

// A reader tells a file that only its mode kept unread, which the user can
// make private, from everything else that is not a private file.
TEST(PrivateFiles, ReadsTellAFileOpenToOthersFromOtherRefusals) {
    struct Case {
        const char* name;  // made by the test: a file with `mode`, a folder, a link
        int mode;          // for a file
        kp::PrivateRead read;
    };
    const Case cases[] = {
        {"private", 0600, kp::PrivateRead::ok},
        {"group-readable", 0640, kp::PrivateRead::open_to_others},
        {"world-writable", 0602, kp::PrivateRead::open_to_others},
        {"folder", 0, kp::PrivateRead::failed},
        {"link", 0, kp::PrivateRead::failed},
        {"missing", 0, kp::PrivateRead::missing},
    };
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    const std::string target = dir.write("target", "{}");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.mode != 0) {
            (void)dir.write(c.name, "{}");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        std::string text;
        std::string why;
        EXPECT_EQ(kp::read_private_file(path, text, &why), c.read);
        if (c.read == kp::PrivateRead::open_to_others || c.read == kp::PrivateRead::failed) {
            EXPECT_NE(why.find(path), std::string::npos) << why;
        }
    }
}

// A refusal says what the file is, from what stat says of it, so a folder or
// another user's file is not mistaken for a file with the wrong mode.
TEST(PrivateFiles, ARefusalSaysWhatTheFileIs) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        kp::PrivateRead read;
        std::string said;  // after the path
    };
    constexpr uid_t kUser = 1000;
    const Case cases[] = {
        {"private", S_IFREG | 0600, kUser, kp::PrivateRead::ok, ""},
        {"folder", S_IFDIR | 0700, kUser, kp::PrivateRead::failed, " is a folder, not a file"},
        {"pipe", S_IFIFO | 0600, kUser, kp::PrivateRead::failed, " is not a regular file"},
        {"another user's", S_IFREG | 0600, 4242, kp::PrivateRead::failed,
         " belongs to another user (uid 4242), not to this one (uid 1000)"},
        {"another user's, open to others", S_IFREG | 0644, 4242, kp::PrivateRead::failed,
         " belongs to another user (uid 4242), not to this one (uid 1000)"},
        {"open to others", S_IFREG | 0640, kUser, kp::PrivateRead::open_to_others,
         " is not a private file of this user (expected mode 0600)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat status {};
        status.st_mode = c.mode;
        status.st_uid = c.owner;
        std::string why;
        EXPECT_EQ(kp::classify_private_file("/p/vault.json", status, kUser, &why), c.read);
        EXPECT_EQ(why, c.said.empty() ? "" : "/p/vault.json" + c.said);
    }
}

// What the user keeps for themselves (received downloads) follows the umask
// as any other program's new files do.
TEST(UsualModeFiles, FollowTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const ScopedUmask umask(mask);
        ASSERT_TRUE(kp::make_dir(dir.file("folder")));
        EXPECT_EQ(file_mode(dir.file("folder")), static_cast<int>(0777 & ~mask));
        const std::string source = dir.write("source", "x");
        ASSERT_EQ(kp::copy_to_new_file(source, dir.file("folder/copy")), kp::NewFileCopy::copied);
        EXPECT_EQ(file_mode(dir.file("folder/copy")), static_cast<int>(0666 & ~mask));
    }
}

}  // namespace
