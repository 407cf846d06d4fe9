// The tests' child processes end one way or another: a program that ends is
// reaped with what it printed, and one that hangs is killed at its time limit,
// with whatever it started, and fails its test with its name, the time and
// what it printed, so that a hang costs its own test and not the whole run.
#include "tests/support/child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using kelvane::test_support::ChildResult;
using kelvane::test_support::read_file;
using kelvane::test_support::run_child;
using kelvane::test_support::TempDir;
using kelvane::test_support::wait_until;
using namespace std::chrono_literals;
using testing::HasSubstr;

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    if (!(stat >> pid_field >> name >> state)) return true;
    return state == "Z" || state == "X";
}

TEST(RunChild, AChildThatEndsIsReapedWithWhatItPrinted) {
    TempDir dir("run-child");
    testing::TestPartResultArray failures;
    ChildResult r;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        r = run_child({"/bin/sh", "-c", "cat; echo out; echo err >&2; exit 3"}, "in\n", dir.path());
    }
    EXPECT_EQ(failures.size(), 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "in\nout\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(RunChild, AHangingChildIsKilledAtItsLimitAndFailsItsTestWithItsNameTheTimeAndWhatItPrinted) {
    TempDir dir("run-child");
    const std::string pid_file = dir.file("sleeper.pid");
    const std::string script = "sleep 600 & echo $! > '" + pid_file + "'; echo started; echo stuck >&2; wait";
    // Room for a loaded machine to start the shell and let it print; the
    // child hangs whatever the limit.
    constexpr auto kLimit = 3s;
    testing::TestPartResultArray failures;
    ChildResult r;
    const auto started = std::chrono::steady_clock::now();
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        r = run_child({"/bin/sh", "-c", script}, "", dir.path(), {}, kLimit);
    }
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out, "started\n");
    EXPECT_EQ(r.err, "stuck\n");
    EXPECT_GE(took, kLimit);
    EXPECT_LT(took, kLimit + 30s);  // killed at the limit, not left to CTest's time-out

    ASSERT_EQ(failures.size(), 1);
    const testing::TestPartResult& failure = failures.GetTestPartResult(0);
    EXPECT_TRUE(failure.nonfatally_failed());
    const std::string message = failure.message();
    EXPECT_THAT(message, HasSubstr("/bin/sh -c " + script + "\n"));
    EXPECT_THAT(message, HasSubstr("did not end within its limit of 3 s and was killed after "));
    EXPECT_THAT(message, HasSubstr("standard output:\nstarted\n"));
    EXPECT_THAT(message, HasSubstr("standard error:\nstuck\n"));

    // What it started went with it.
    const pid_t sleeper = static_cast<pid_t>(std::stol(read_file(pid_file)));
    EXPECT_TRUE(wait_until([&] { return ended(sleeper); }));
}

}  // namespace
