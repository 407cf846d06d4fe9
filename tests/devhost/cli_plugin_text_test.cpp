// Texts that pass through kelvane-devhost as given: what plug-ins log and
// show, printed so a terminal only shows it; how much of the log is kept; a
// saved state handed back whatever it holds; and a script it cannot read.
// The program runs as a real child process.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devhost/services/log_book.h"
#include "tests/devhost/cli_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::devhost::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file name with a byte that is no UTF-8, an escape sequence, a C1 control
// (CSI) and a right-to-left override: dropped on the probe's panel, it is
// logged and shown in the panel's footer.
TEST_F(CliProcessTest, TreeAndLogShowWhatAPlugInHandedThemWithoutDrivingTheTerminal) {
    const std::string name =
        "bad\xff\x1b[2J\xc2\x9b"
        "31m\xe2\x80\xae"
        "gnp.exe";
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "x";
    const kelvane::test_support::ChildResult r =
        run({"--plugin", kProbe}, "open devhost_probe\ndrop 0 \"" + path + "\"\ntree 0\nlog\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string shown = dir_ + "/bad\\xff\\x1b[2J\\u009b31m\\u202egnp.exe";
    EXPECT_THAT(r.out, HasSubstr("footer: label #14 \"" + shown + "\" style=3\n"));
    EXPECT_THAT(r.out, HasSubstr("INFO [devhost_probe] dropped: " + shown + "\n"));
    for (const std::string& raw :
         {std::string("\xff"), std::string("\x1b"), std::string("\xc2\x9b"), std::string("\xe2\x80\xae")}) {
        EXPECT_THAT(r.out + r.err, Not(HasSubstr(raw))) << ::testing::PrintToString(raw);
    }
}

// A plug-in that logs a long text at every key would otherwise fill memory:
// the book keeps its latest lines up to its bytes, each line cut to what it
// keeps of one, and the listing says how many went.
TEST_F(CliProcessTest, TheLogKeepsItsLatestLinesWithinItsBytes) {
    const kelvane::test_support::ChildResult r = run({"--plugin", kProbe}, "run devhost_probe.log_large\nlog\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    std::vector<std::string> kept;  // the numbers of the long lines kept, in order
    size_t bytes = 0;
    std::string dropped;
    for (const std::string& line : lines) {
        if (line.rfind("(", 0) == 0 && line.find("earlier log lines dropped") != std::string::npos) dropped = line;
        const size_t at = line.find("[devhost_probe] #");
        if (at == std::string::npos) continue;
        bytes += line.size() - at;
        const size_t number = at + 16;
        kept.push_back(line.substr(number, line.find(' ', number) - number));
        const std::string cut = " [cut: 100000 bytes in all]";
        EXPECT_EQ(line.substr(line.size() - cut.size()), cut);
        EXPECT_EQ(line.size() - at - std::string("[devhost_probe] ").size() - cut.size(), LogBook::kMaxKeptTextBytes);
    }
    EXPECT_LE(bytes, LogBook::kDefaultByteCapacity);
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), 100u);
    EXPECT_GE(kept.size(), LogBook::kDefaultByteCapacity / (LogBook::kMaxKeptTextBytes + 100));
    // The latest, one after another, up to the last.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], "#" + std::to_string(100 - kept.size() + 1 + i));
    EXPECT_THAT(dropped, ::testing::MatchesRegex("\\([0-9]+ earlier log lines dropped; the latest [0-9]+ are kept\\)"));
}

// A state that is not JSON is refused at the prompt, with the way round it;
// after --as-is it reaches the plug-in exactly as written, as a host hands
// back what it saved, damaged or not.
TEST_F(CliProcessTest, AnyStateTextIsHandedOverAsIsWhenAskedSo) {
    const kelvane::test_support::ChildResult r = run({"--plugin", kProbe},
                                                     "open devhost_probe\n"
                                                     "load-state devhost_probe 1 {pings: 3\n"
                                                     "load-state devhost_probe 1 --as-is {pings: 3,  \"x\" # a note\n"
                                                     "load-state devhost_probe 1 --as-is \"  {\\\"pings\\\":\\n 4 \"\n"
                                                     "load-state devhost_probe 1 --as-is {\"pings\":5}\n"
                                                     "tree 0\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;  // the refused one
    EXPECT_THAT(r.err, HasSubstr("error: devhost_probe was not handed the state: it is not JSON (line 1, column 2: "));
    EXPECT_THAT(r.err, HasSubstr("); to hand it over as it is: load-state devhost_probe 1 --as-is TEXT\n"));
    EXPECT_EQ(occurrences(r.err, "error: "), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("logged: WARN [devhost_probe] state not taken: {pings: 3,  \"x\"\n"));
    EXPECT_THAT(r.err, HasSubstr("logged: WARN [devhost_probe] state not taken:   {\"pings\":\\n 4 \n"));
    EXPECT_EQ(occurrences(r.err, "state not taken"), 2u) << r.err;
    EXPECT_THAT(r.out, HasSubstr("label #4 \"pings: 5\""));
}

// Each way a script can fail to be read is said as what it is. Under root
// the run drops to an ordinary user, so a file it may not read is refused.
TEST_F(CliProcessTest, AScriptThatCannotBeReadSaysWhy) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string locked = dir_ + "/locked.txt";
    std::ofstream(locked) << "plugins\n";
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string closed = kelvane::test_support::closed_to_ordinary_user(dir_);
    if (!closed.empty()) GTEST_SKIP() << "the user the host runs as cannot reach its folder: " << closed;
    const std::string host = kelvane::test_support::copy_open_to_others(KELVANE_DEVHOST_EXE, dir_);
    const std::string probe = kelvane::test_support::copy_open_to_others(kProbe, dir_);
    ASSERT_FALSE(host.empty());
    ASSERT_FALSE(probe.empty());
    const std::pair<std::string, std::string> cases[] = {
        {dir_ + "/none.txt", "no such file"},
        {dir_, "it is a folder"},
        {locked, "permission denied"},
    };
    for (const auto& [script, reason] : cases) {
        const kelvane::test_support::ChildResult r = kelvane::test_support::run_child(
            kelvane::test_support::as_ordinary_user({host, "--plugin", probe, "--script", script}), "", dir_);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(r.err, "error: cannot read the script " + script + ": " + reason + "\n");
    }
}

}  // namespace
}  // namespace kelvane::devhost::testing
