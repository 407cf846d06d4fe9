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

class ProgramTest : public PluginTest {};

TEST_F(ProgramTest, TheStandInShowsAndFollowsItsOwnLog) {
    const std::string profile = dir.file("kelvane");
    // One frame is 1/60 s: 70 frames pass the once-a-second re-read.
    const test_support::ChildResult r = test_support::run_child(
        {KELVANE_DEVHOST_EXE, "--profile", profile, "--plugin", KELVANE_PLUGIN_DIR "/tallyo.so"},
        "open tallyo\ntoggle Follow\nframes 70\ntree\n", dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(" INFO [tallyo] Tallyo initialized (v2 widget)\" style=0 color=#6bcb77ff"));
    EXPECT_THAT(r.out, HasSubstr(profile + "/logs/kelvane.log \xE2\x80\x94 2 lines | FOLLOW"));
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
