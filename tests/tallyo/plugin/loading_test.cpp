// Loading real files through the host: how bytes become lines, and what an
// unreadable, empty or oversized file does to what is on show.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plugin_support/utf8_repair.h"
#include "tallyo/log/log_file_source.h"
#include "tests/tallyo/monitor_fixture.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using Lines = std::vector<std::string>;
// The bytes each unreadable part of a line turns into in the expected texts below.
const std::string kFffd = "\xEF\xBF\xBD";

class LoadingTest : public MonitorTest {};

TEST_F(LoadingTest, BytesBecomeLines) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines want;
    };
    // Each case is written to a file named after the case. A line feed ends a line, a last line
    // without one still counts, and a file holding one line feed is one empty line.
    const Case cases[] = {
        {"crlf", std::string("a\r\nb\n"), {"a", "b"}},
        {"no final line feed", "one\ntwo", {"one", "two"}},
        {"one line feed", "\n", {""}},
        {"two line feeds in a row", "a\n\nb\n", {"a", "", "b"}},
        {"only one carriage return goes", "a\r\r\nb\rc\n", {"a\r", "b\rc"}},
        {"nul bytes", std::string("a\0b\n\0\n", 6), {"a" + kFffd + "b", kFffd}},
        {"invalid utf-8", "ok \xC3\xA9\n\xFF\xFE x\n\xE2\x82\n", {"ok \xC3\xA9", kFffd + kFffd + " x", kFffd}},
        {"surrogate and overlong", "\xED\xA0\x80|\xC0\xAF\n", {kFffd + kFffd + kFffd + "|" + kFffd + kFffd}},
    };
    // Of a, CR, CR, LF only the CR right before the line feed is dropped, and a lone CR inside a
    // line stays. Each NUL and each bad byte gives one kFffd, while a group cut off at a line's
    // end gives a single one; the three-byte and two-byte groups of the last case give three and
    // two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogMonitor& m = monitor();
        // Clearing lines and path makes each load a first load of a new file, so dirty must come
        // back true every time.
        m.lines.clear();
        m.path.clear();
        m.load_file(dir.write(c.name, c.bytes).c_str());
        EXPECT_EQ(line_texts(), c.want);
        EXPECT_EQ(m.path, dir.file(c.name));
        EXPECT_TRUE(m.dirty);
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(LoadingTest, LinesAreClassifiedAndTheLoadIsLogged) {
    // A bracketed [W] and level words after a time are both recognised; a line with neither is
    // other.
    const std::string file = dir.write("app.log", "12:00 [W] slow\nINFO ok\nERROR bad\nplain\n12:01 DEBUG x\n");
    monitor().load_file(file.c_str());
    std::vector<LogLevel> levels;
    for (const LogLine& l : monitor().lines) levels.push_back(l.level);
    EXPECT_EQ(levels, (std::vector<LogLevel>{LogLevel::warning, LogLevel::info, LogLevel::error, LogLevel::other,
                                             LogLevel::debug}));
    // The message gives the line count and the path as it was passed.
    EXPECT_EQ(infos(), Lines{"Loaded 5 lines from " + file});
    // Loading the same file again is a reload: not logged again.
    monitor().load_file(file.c_str());
    EXPECT_EQ(infos().size(), 1u);
}

TEST_F(LoadingTest, AnEmptyFileShowsNoLines) {
    LogMonitor& m = monitor();
    m.load_file(dir.write("full.log", "a\nb\n").c_str());
    // The empty file replaces the two lines on show: it is a read with nothing in it, not a
    // failure, so no warning, and the status says empty.
    m.load_file(dir.write("empty.log", "").c_str());
    EXPECT_TRUE(m.lines.empty());
    EXPECT_EQ(m.path, dir.file("empty.log"));
    EXPECT_EQ(m.status_text(), dir.file("empty.log") + " \xE2\x80\x94 empty");
    EXPECT_TRUE(warnings().empty());
}

TEST_F(LoadingTest, AFileThatCannotBeReadLeavesTheLinesOnShow) {
    LogMonitor& m = monitor();
    const std::string shown = dir.write("shown.log", "kept\n");
    m.load_file(shown.c_str());
    // Cleared so the loop can show that a failed read marks nothing for redraw.
    m.dirty = false;
    // One byte over kMaxLogFileBytes is enough for the file to be refused by its size.
    const std::string huge = make_sparse_file(dir.file("huge.log"), kMaxLogFileBytes + 1);
    struct Case {
        std::string file;
        std::string warning;
    };
    // A missing file, a directory and an oversized file fail the same way, the last with its
    // reason appended. None of them replaces the path or the lines on show.
    const Case cases[] = {
        {dir.file("missing.log"), "Cannot read file: " + dir.file("missing.log")},
        {dir.path(), "Cannot read file: " + dir.path()},
        {huge, "Cannot read file: " + huge + " (larger than 256 MiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m.load_file(c.file.c_str());
        EXPECT_EQ(line_texts(), Lines{"kept"});
        EXPECT_EQ(m.path, shown);
        EXPECT_FALSE(m.dirty);
        ASSERT_FALSE(warnings().empty());
        EXPECT_EQ(warnings().back(), c.warning);
    }
}

TEST_F(LoadingTest, AReadFailureIsReportedOnceUntilAFileReadsAgain) {
    LogMonitor& m = monitor();
    const std::string file = dir.file("app.log");
    // Five failed loads of a path that does not yet exist give one warning. The good read in
    // between ends that run, so the two failures after the file is removed add the second.
    for (int i = 0; i < 5; ++i) m.load_file(file.c_str());
    EXPECT_EQ(warnings().size(), 1u);
    dir.write("app.log", "back\n");
    m.load_file(file.c_str());
    EXPECT_EQ(line_texts(), Lines{"back"});
    std::remove(file.c_str());
    m.load_file(file.c_str());
    m.load_file(file.c_str());
    EXPECT_EQ(warnings().size(), 2u);
}

TEST_F(LoadingTest, AReloadThatKeepsTheCountButChangesTextIsRedrawn) {
    LogMonitor& m = monitor();
    const std::string file = dir.write("app.log", "alpha\nbeta\n");
    m.load_file(file.c_str());
    m.dirty = false;
    // The same bytes again: nothing differs, so nothing is marked for redraw.
    m.load_file(file.c_str());
    EXPECT_FALSE(m.dirty) << "nothing changed";
    dir.write("app.log", "alpha\nBETA ERROR\n");
    // Same line count, different text: still redrawn, and the changed line is classified again,
    // now as error.
    m.load_file(file.c_str());
    EXPECT_TRUE(m.dirty);
    EXPECT_EQ(line_texts(), (Lines{"alpha", "BETA ERROR"}));
    EXPECT_EQ(m.lines[1].level, LogLevel::error);
}

// Paths longer than the status line's 256 bytes and the log's 1024, made of
// two-byte characters and shifted by one byte, so one cut falls inside a
// character.
TEST_F(LoadingTest, LongTextsAreCutOnACharacterBoundary) {
    std::string e100;
    // Each repeat is one two-byte character, so e100 is 200 bytes and two such path parts pass the
    // 256-byte status limit.
    for (int i = 0; i < 100; ++i) e100 += "\xC3\xA9";
    for (const std::string shift : {"", "a"}) {
        SCOPED_TRACE("shift \"" + shift + "\"");
        LogMonitor& m = monitor();
        const std::string shown = dir.write(shift + e100 + "/" + e100 + "/app.log", "x\n");
        m.load_file(shown.c_str());
        ASSERT_EQ(m.path, shown);
        const std::string status = m.status_text();
        // At most 255 of the 256 bytes hold text; when the cut would split a character, that
        // character goes too, leaving 254.
        EXPECT_GE(status.size(), 254u);
        EXPECT_LE(status.size(), 255u);
        EXPECT_TRUE(utf8_is_valid(status));
        // The path alone passes the limit, so the counts that would follow it are cut off and the
        // status is a prefix of the path.
        EXPECT_EQ(status, shown.substr(0, status.size()));

        // Three more 200-byte parts push the warning past the log's 1024-byte limit.
        const std::string missing = shown + "/" + e100 + "/" + e100 + "/" + e100 + "/gone.log";
        m.load_file(missing.c_str());
        ASSERT_FALSE(warnings().empty());
        const std::string warning = warnings().back();
        // Same rule as the status: 1023 bytes of text, or 1022 when the cut would split a
        // character.
        EXPECT_GE(warning.size(), 1022u);
        EXPECT_LE(warning.size(), 1023u);
        EXPECT_TRUE(utf8_is_valid(warning));
        EXPECT_EQ(warning, ("Cannot read file: " + missing).substr(0, warning.size()));
    }
}

TEST_F(LoadingTest, ThePollReadsOnlyAChangedFile) {
    LogMonitor& m = monitor();
    const std::string file = dir.write("app.log", "a\n");
    m.load_file(file.c_str());
    // Nothing changed since the load, so the poll does not read.
    EXPECT_FALSE(m.poll_file());
    append_to(dir.file("app.log"), "b\n");
    EXPECT_TRUE(m.poll_file());
    EXPECT_EQ(line_texts(), (Lines{"a", "b"}));
    EXPECT_FALSE(m.poll_file());
    std::remove(file.c_str());
    EXPECT_TRUE(m.poll_file()) << "a file gone is read (and fails)";
    EXPECT_EQ(warnings(), Lines{"Cannot read file: " + file});
    dir.write("app.log", "a\nb\n");
    // After a failed read the poll reads again, even though the size equals that of the last good
    // read.
    EXPECT_TRUE(m.poll_file()) << "back with the same size";
    EXPECT_FALSE(m.poll_file());
}

TEST_F(LoadingTest, WithoutStatFileThePollAlwaysReads) {
    // With stat_file taken out of the host table the poll cannot tell whether anything changed, so
    // every poll reads.
    lender_options.adjust_table = [](KelvaneHostTable& t) { t.stat_file = nullptr; };
    LogMonitor& m = monitor();
    m.load_file(dir.write("app.log", "a\n").c_str());
    m.dirty = false;
    EXPECT_TRUE(m.poll_file());
    EXPECT_TRUE(m.poll_file());
    // The reads find the same lines, so nothing is marked for redraw.
    EXPECT_FALSE(m.dirty) << "read, but nothing changed";
}

TEST_F(LoadingTest, NullOrEmptyPathsDoNothing) {
    LogMonitor& m = monitor();
    // Neither a null nor an empty path sets the path or warns.
    m.load_file(nullptr);
    m.load_file("");
    EXPECT_TRUE(m.path.empty());
    EXPECT_TRUE(warnings().empty());
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
