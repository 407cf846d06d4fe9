// The stand-in terminal as a program, with its profile where the terminal
// keeps its own: tallyo shows and follows the program's own log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/tallyo/plugin_fixture.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using ::testing::HasSubstr;

// Each test runs the development host as a child program with a script of commands and checks the
// text it prints.
class ProgramTest : public PluginTest {};

TEST_F(ProgramTest, TheStandInShowsAndFollowsItsOwnLog) {
    // The profile is given on the command line, so the child's own log lands at
    // profile/logs/kelvane.log.
    const std::string profile = dir.file("kelvane");
    // One frame is 1/60 s: 70 frames pass the once-a-second re-read.
    const test_support::ChildResult r = test_support::run_child(
        {KELVANE_DEVHOST_EXE, "--profile", profile, "--plugin", KELVANE_PLUGIN_DIR "/tallyo.so"},
        "open tallyo\ntoggle Follow\nframes 70\ntree\n", dir.path());
    // On failure, the child's error output is shown with the check.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The printed tree gives each line label's text, style and colour; the INFO line must have the
    // colour it has in the in-process test.
    EXPECT_THAT(r.out, HasSubstr(" INFO [tallyo] Tallyo initialized (v2 widget)\" style=0 color=#6bcb77ff"));
    // The footer names the profile's log, counts its lines and shows FOLLOW because the box was
    // ticked.
    EXPECT_THAT(r.out, HasSubstr(profile + "/logs/kelvane.log \xE2\x80\x94 2 lines | FOLLOW"));
}

TEST_F(ProgramTest, AStateLoadedWhileThePanelIsOpenShowsInItsSearchBoxAndFollowBox) {
    const std::string file = dir.write("app.log", "alpha 1\nalpha 2\nbeta\nalpha 3\nalpha 4\nalpha 5\n");
    // Both states name the same file; the second one clears the search and Follow.
    const std::string loaded_state = R"({"file":")" + file + R"(","search":"alpha","follow":true})";
    const std::string cleared_state = R"({"file":")" + file + R"(","search":"","follow":false})";
    const test_support::ChildResult r =
        test_support::run_child({KELVANE_DEVHOST_EXE, "--plugin", KELVANE_PLUGIN_DIR "/tallyo.so"},
                                "open tallyo\nload-state tallyo 1 " + loaded_state +
                                    "\ntree\necho second\nload-state tallyo 1 " + cleared_state + "\ntree\n",
                                dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The echoed marker splits the output into the tree printed after the first load-state and the
    // tree printed after the second.
    const size_t second = r.out.find("second\n");
    ASSERT_NE(second, std::string::npos) << r.out;
    const std::string loaded = r.out.substr(0, second);
    const std::string cleared = r.out.substr(second);
    EXPECT_THAT(loaded, HasSubstr("text_input #1 \"alpha\" placeholder=\"Search...\""));
    EXPECT_THAT(loaded, HasSubstr("checkbox #4 [x] \"Follow\""));
    // alpha is found in five of the six lines, with the first of them current: 1/5.
    EXPECT_THAT(loaded, HasSubstr(file + " \xE2\x80\x94 1/5 matches | 6 lines | FOLLOW\""));
    EXPECT_THAT(cleared, HasSubstr("text_input #1 \"\" placeholder=\"Search...\""));
    EXPECT_THAT(cleared, HasSubstr("checkbox #4 [ ] \"Follow\""));
    // With the search cleared the footer shows only the line count.
    EXPECT_THAT(cleared, HasSubstr(file + " \xE2\x80\x94 6 lines\""));
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
