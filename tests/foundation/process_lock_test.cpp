// The lock one running process holds on a file: refused to others with the
// holder's line, and free again when the holder lets go or dies, here of a
// kill in the middle of its work.
#include "platform/process_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace kp = kelvane::platform;

namespace {

using kelvane::test_support::file_mode;
using kelvane::test_support::read_file;
using kelvane::test_support::TempDir;

TEST(ProcessLock, IsRefusedToAnotherHolderWithWhatTheFirstWrote) {
    TempDir dir;
    const std::string path = dir.file("device.lock");
    kp::ProcessLock first;
    ASSERT_EQ(first.acquire(path, "first copy, process 1").outcome, kp::LockOutcome::held);
    EXPECT_EQ(file_mode(path), 0600);
    EXPECT_EQ(read_file(path), "first copy, process 1\n");

    // Two opens of the file conflict as two processes would.
    kp::ProcessLock second;
    const kp::LockAttempt refused = second.acquire(path, "second copy");
    EXPECT_EQ(refused.outcome, kp::LockOutcome::held_by_another);
    EXPECT_EQ(refused.detail, "first copy, process 1");
    EXPECT_FALSE(second.held());

    first.release();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(second.acquire(path, "second copy").outcome, kp::LockOutcome::held);
    EXPECT_EQ(read_file(path), "second copy\n");
}

TEST(ProcessLock, OfAKilledHolderIsTakenOverWithTheFileItLeft) {
    TempDir dir;
    const std::string path = dir.file("device.lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kp::ProcessLock lock;
        const char said = lock.acquire(path, kp::this_process_label()).outcome == kp::LockOutcome::held ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(said, 'y');

    kp::ProcessLock mine;
    const kp::LockAttempt refused = mine.acquire(path, "mine");
    EXPECT_EQ(refused.outcome, kp::LockOutcome::held_by_another);
    EXPECT_NE(refused.detail.find("process " + std::to_string(child)), std::string::npos) << refused.detail;

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The killed holder never removed its file: it is taken over as it is.
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(mine.acquire(path, "mine").outcome, kp::LockOutcome::held);
    EXPECT_EQ(read_file(path), "mine\n");
}

TEST(ProcessLock, IsSeenHeldOnlyWhileAProcessHoldsIt) {
    TempDir dir;
    const std::string path = dir.file("run.lock");
    EXPECT_FALSE(kp::lock_held_by_a_process(path)) << "no file, no holder";
    kp::ProcessLock lock;
    ASSERT_EQ(lock.acquire(path, "me").outcome, kp::LockOutcome::held);
    EXPECT_TRUE(kp::lock_held_by_a_process(path));
    EXPECT_TRUE(kp::lock_held_by_a_process(path)) << "looking took nothing away";
    EXPECT_TRUE(lock.held());
    lock.release();
    // A file its holder left (a crash): there, but held by nobody.
    dir.write("run.lock", "gone, process 1\n");
    EXPECT_FALSE(kp::lock_held_by_a_process(path));
    EXPECT_EQ(lock.acquire(path, "me").outcome, kp::LockOutcome::held) << "looking kept nothing";
}

TEST(ProcessLock, SaysWhyItCouldNotBeMade) {
    TempDir dir;
    kp::ProcessLock lock;
    const kp::LockAttempt attempt = lock.acquire(dir.file("missing/device.lock"), "me");
    EXPECT_EQ(attempt.outcome, kp::LockOutcome::failed);
    EXPECT_NE(attempt.detail.find("missing/device.lock"), std::string::npos) << attempt.detail;
    EXPECT_FALSE(lock.held());
}

TEST(ProcessLock, HolderNamesItsProgramAndProcess) {
    const std::string label = kp::this_process_label();
    EXPECT_NE(label.find("process " + std::to_string(::getpid())), std::string::npos) << label;
    EXPECT_NE(label.find("foundation_tests"), std::string::npos) << label;
}

}  // namespace
