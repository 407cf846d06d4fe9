#include "rivulo/playback/process_runner.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_command_line.h"
#include "tests/rivulo/support/test_files.h"
#include "tests/support/wait_until.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace kelvane::plugin::rivulo::testing;
using kelvane::test_support::wait_until;

// Every test ends with nothing of ours left running or unreaped.
class ProcessRunnerTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const ProcessInfo& p : own_children())
            ADD_FAILURE() << "child left: " << p.pid << " " << p.state << " " << p.cmdline;
    }
    TempDir dir_;
};

TEST_F(ProcessRunnerTest, EmptyArgvAndMissingProgramStartNothing) {
    ProcessResult r = run_process({}, 1000, "", nullptr, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.error_text, "Empty argv");

    r = run_process({dir_.file("no-such-program"), "--version"}, 1000, "", nullptr, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.error_text, "posix_spawn failed (error 2)");
    EXPECT_TRUE(r.stdout_text.empty());
}

TEST_F(ProcessRunnerTest, ExitCodesSignalsAndFullOutputOfBothStreams) {
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        int exit_code;
        int term_signal;
        std::string error;
    };
    const Case cases[] = {
        {"zero", "printf out; printf err >&2; exit 0", true, 0, 0, ""},
        {"three", "printf out; printf err >&2; exit 3", false, 3, 0, "Process exited with code 3"},
        {"255", "printf out; printf err >&2; exit 255", false, 255, 0, "Process exited with code 255"},
        {"signal", "printf out; printf err >&2; kill -TERM $$", false, -1, 15, "Process killed by signal 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult r = run_process({dir_.write_script(c.name, c.body)}, 5000, "", nullptr, nullptr);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.term_signal, c.term_signal);
        EXPECT_EQ(r.error_text, c.error);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.stdout_text, "out");
        EXPECT_EQ(r.stderr_text, "err");
    }

    // More than a pipe's buffer on both streams, interleaved, with arguments
    // that a shell would split or expand passed through untouched.
    const std::string big =
        dir_.write_script("big",
                          "printf '%s|' \"$@\"; i=0; while [ $i -lt 40 ]; do head -c 2000 /dev/zero | tr '\\0' o; "
                          "head -c 2000 /dev/zero | tr '\\0' e >&2; i=$((i+1)); done");
    ProcessResult r = run_process({big, "a b", "*", "$HOME", ""}, 0, "", nullptr, nullptr);
    ASSERT_TRUE(r.ok) << r.error_text;
    EXPECT_EQ(r.stdout_text, "a b|*|$HOME||" + std::string(80000, 'o'));
    EXPECT_EQ(r.stderr_text, std::string(80000, 'e'));
}

TEST_F(ProcessRunnerTest, TimeOutKillsTheWholeGroupAndKeepsPartialOutput) {
    const std::string marker = unique_sleep_seconds();
    const std::string script = dir_.write_script(
        "hang", "printf partial; printf 'to stderr' >&2\nsleep " + marker + " &\nsleep " + marker + "\n");
    ProcessSlot slot;
    ProcessResult r = run_process({script}, 1000, "", &slot, nullptr);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.error_text, "Process timed out after 1000 ms");
    EXPECT_EQ(r.stdout_text, "partial");
    EXPECT_EQ(r.stderr_text, "to stderr");
    EXPECT_FALSE(slot.occupied());
    EXPECT_FALSE(slot.terminate());
    EXPECT_TRUE(live_processes_with(marker).empty()) << "the background sleep outlived the time-out";
}

TEST_F(ProcessRunnerTest, CancelFlagKillsTheGroupWhetherSetBeforeOrDuring) {
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "set before the call" : "set while running");
        const std::string marker = unique_sleep_seconds();
        // The file tells that both sleeps run, so "during" is while the child runs.
        const std::string ready = dir_.file(before ? "ready-before" : "ready-during");
        const std::string script = dir_.write_script(
            "cancel", "printf started\nsleep " + marker + " &\ntouch '" + ready + "'\nsleep " + marker);
        std::atomic<bool> cancel{before};
        std::thread setter;
        if (!before) {
            setter = std::thread([&cancel, &ready] {
                EXPECT_TRUE(wait_until([&] { return access(ready.c_str(), F_OK) == 0; }));
                cancel.store(true);
            });
        }
        ProcessResult r = run_process({script}, 0, "", nullptr, &cancel);
        if (setter.joinable()) setter.join();
        EXPECT_EQ(r.error_text, "Process cancelled");
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, -1);
        EXPECT_TRUE(live_processes_with(marker).empty());
    }
}

TEST_F(ProcessRunnerTest, NoLimitWaitsForTheChild) {
    ProcessResult r = run_process({dir_.write_script("slow", "sleep 0.6; printf done")}, 0, "", nullptr, nullptr);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.stdout_text, "done");
}

// Another thread ends the child through its slot; the slot is empty once the
// call returns and cannot reach any process afterwards.
TEST_F(ProcessRunnerTest, SlotTerminatesTheRunningChildOnly) {
    ProcessSlot slot;
    EXPECT_FALSE(slot.terminate());
    const std::string ready = dir_.file("ready");
    const std::string script =
        dir_.write_script("long", "printf x; touch '" + ready + "'; sleep " + unique_sleep_seconds());
    std::thread killer([&slot, &ready] {
        EXPECT_TRUE(wait_until([&] { return slot.occupied() && access(ready.c_str(), F_OK) == 0; }));
        EXPECT_TRUE(slot.terminate());
    });
    ProcessResult r = run_process({script}, 0, "", &slot, nullptr);
    killer.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.term_signal, 9);
    EXPECT_EQ(r.error_text, "Process killed by signal 9");
    EXPECT_EQ(r.stdout_text, "x");
    EXPECT_FALSE(slot.occupied());
    EXPECT_FALSE(slot.terminate());
    terminate_process(nullptr);
}

// The child sees only standard input (the null device), output and error: no
// descriptor of the host (files, sockets, pipes) and no terminal input; it
// leads its own process group and runs in the given folder.
TEST_F(ProcessRunnerTest, ChildIsIsolatedFromTheParentsDescriptorsAndGroup) {
    // Ours lie far above the descriptors the shell opens for itself: its
    // command substitution below holds a pipe of its own on the lowest free
    // ones while `ls` looks, which must not read as one of ours.
    const auto moved_up = [](int fd) {
        const int high = fcntl(fd, F_DUPFD, 100);  // a duplicate never has close-on-exec
        close(fd);
        return high;
    };
    int leaked_pipe[2];
    ASSERT_EQ(pipe(leaked_pipe), 0);  // deliberately without close-on-exec
    leaked_pipe[0] = moved_up(leaked_pipe[0]);
    leaked_pipe[1] = moved_up(leaked_pipe[1]);
    ASSERT_GE(leaked_pipe[0], 100);
    ASSERT_GE(leaked_pipe[1], 100);
    const int sock = moved_up(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(sock, 100);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(sock, 1), 0);

    const std::string script = dir_.write_script("inspect",
                                                 "echo \"stdin=$(readlink /proc/$$/fd/0)\"\n"
                                                 "echo \"fds=$(ls /proc/$$/fd | sort -n | tr '\\n' ' ')\"\n"
                                                 "echo \"pgid=$(cut -d' ' -f5 /proc/$$/stat) pid=$$\"\n"
                                                 "echo \"cwd=$(pwd)\"\n");
    ProcessResult r = run_process({script}, 5000, dir_.path(), nullptr, nullptr);
    close(leaked_pipe[0]);
    close(leaked_pipe[1]);
    close(sock);
    ASSERT_TRUE(r.ok) << r.error_text << r.stderr_text;

    EXPECT_NE(r.stdout_text.find("stdin=/dev/null\n"), std::string::npos) << r.stdout_text;
    // The shell itself holds its script open on a descriptor of its own
    // choosing (dash: 10); everything of ours must be gone.
    const size_t fds_at = r.stdout_text.find("fds=");
    const std::string fds = r.stdout_text.substr(fds_at + 4, r.stdout_text.find('\n', fds_at) - fds_at - 4);
    for (int fd : {leaked_pipe[0], leaked_pipe[1], sock}) {
        EXPECT_EQ((" " + fds).find(" " + std::to_string(fd) + " "), std::string::npos)
            << "descriptor " << fd << " reached the child: " << fds;
    }
    const size_t pg = r.stdout_text.find("pgid=");
    const int pgid = std::atoi(r.stdout_text.c_str() + pg + 5);
    const int pid = std::atoi(r.stdout_text.c_str() + r.stdout_text.find(" pid=", pg) + 5);
    EXPECT_EQ(pgid, pid);
    EXPECT_NE(pgid, getpgrp());
    EXPECT_NE(r.stdout_text.find("cwd=" + dir_.path() + "\n"), std::string::npos) << r.stdout_text;
}

// Something the child started and left holding its output does not keep the
// call waiting: it is killed with the child's group after a grace.
TEST_F(ProcessRunnerTest, LeftoverHoldingThePipesIsEndedAfterTheChild) {
    const std::string marker = unique_sleep_seconds();
    const std::string script = dir_.write_script("daemon", "(sleep " + marker + "; echo late) &\nprintf done; exit 0");
    ProcessResult r = run_process({script}, 0, "", nullptr, nullptr);
    EXPECT_TRUE(r.ok) << r.error_text;
    EXPECT_EQ(r.stdout_text, "done");
    EXPECT_TRUE(live_processes_with(marker).empty());
}

TEST(WindowsCommandLine, QuotesWhatTheWindowsParserWouldSplit) {
    using kelvane::platform::build_command_line;
    using kelvane::platform::quote_windows_arg;
    struct Case {
        const char* arg;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"", "\"\""},
        {"C:\\dir with blank\\", "\"C:\\dir with blank\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},        // one backslash before a quote: 2*1+1
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // two backslashes before a quote: 2*2+1
        {"no\\quote\\needed", "no\\quote\\needed"},
        {"line\nbreak", "line\nbreak"},
    };
    for (const Case& c : cases) EXPECT_EQ(quote_windows_arg(c.arg), c.quoted) << c.arg;
    EXPECT_EQ(build_command_line({"C:\\Program Files\\yt-dlp.exe", "--version", "a b"}),
              "\"C:\\Program Files\\yt-dlp.exe\" --version \"a b\"");
    EXPECT_EQ(build_command_line({}), "");
}

}  // namespace
