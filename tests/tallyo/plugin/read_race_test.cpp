// The file changes between the length query and the read: the development
// host's hook shrinks, grows or deletes it at exactly that moment.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "devhost/services/file_reads.h"
#include "tests/tallyo/monitor_fixture.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using Lines = std::vector<std::string>;

// MonitorTest with a hook in the host's file reads that runs between a file's length query and its
// read.
class ReadRaceTest : public MonitorTest {
protected:
    // `change` runs once, at the next read that follows a length query.
    void between_length_and_read(std::function<void(const std::string& path)> change) {
        // The hook clears itself after one run, so later reads and polls see the file as it is.
        // change is captured by value so that it outlives this call.
        host().service<devhost::FileReads>().set_between_length_and_read(
            [this, change](const devhost::Plugin&, const std::string& path) {
                change(path);
                host().service<devhost::FileReads>().set_between_length_and_read(nullptr);
            });
    }
    // How often the hook ran; each test expects exactly one run.
    int hook_runs() { return host().service<devhost::FileReads>().hook_runs(); }
};

TEST_F(ReadRaceTest, AFileThatShrinksShowsOnlyWhatWasRead) {
    LogMonitor& m = monitor();
    const std::string file = dir.write("app.log", "first line\nsecond line\nthird line\n");
    // The file shrinks to its first line after its length was taken for three lines.
    between_length_and_read([&](const std::string&) { dir.write("app.log", "first line\n"); });
    m.load_file(file.c_str());
    EXPECT_EQ(hook_runs(), 1);
    EXPECT_EQ(line_texts(), Lines{"first line"}) << "no line made of the bytes that were never read";
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ReadRaceTest, AFileThatGrowsShowsTheLengthAskedForAndTheRestAtTheNextPoll) {
    LogMonitor& m = monitor();
    const std::string file = dir.write("app.log", "a\n");
    // Two lines are appended after the length of the one-line file was taken.
    between_length_and_read([&](const std::string&) { append_to(dir.file("app.log"), "b\nc\n"); });
    m.load_file(file.c_str());
    EXPECT_EQ(hook_runs(), 1);
    // The load reads only the length it asked for, so b and c are not shown yet.
    EXPECT_EQ(line_texts(), Lines{"a"});
    EXPECT_TRUE(m.poll_file()) << "the size read with is not the size now";
    EXPECT_EQ(line_texts(), (Lines{"a", "b", "c"}));
}

TEST_F(ReadRaceTest, AFileDeletedBeforeTheReadLeavesTheLinesOnShow) {
    LogMonitor& m = monitor();
    const std::string file = dir.write("app.log", "kept\n");
    m.load_file(file.c_str());
    m.dirty = false;
    // The file is removed after the length query, so the read itself fails.
    between_length_and_read([](const std::string& path) { std::remove(path.c_str()); });
    m.load_file(file.c_str());
    EXPECT_EQ(hook_runs(), 1);
    EXPECT_EQ(line_texts(), Lines{"kept"});
    EXPECT_EQ(m.path, file);
    // The failed read keeps path and lines and marks nothing dirty, just as a file that was never
    // there.
    EXPECT_FALSE(m.dirty);
    EXPECT_EQ(warnings(), Lines{"Cannot read file: " + file});
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
