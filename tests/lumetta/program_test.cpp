// The development host's program with the real plug-in library: it loads
// with seventeen effects and saves a pane under "CRT" as a PNG.
#include <gmock/gmock.h>

#include <fstream>
#include <string>

#include "devhost/pane_image.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

using ::testing::HasSubstr;

TEST(LumettaInTheProgram, LoadsSeventeenEffectsAndSavesAPaneUnderCrt) {
    std::string dir = test_support::make_temp_dir();
    std::string crt = dir + "/crt.png", plain = dir + "/plain.png";
    // The plain snapshot is scripted before the attach, so it is the picture without the effect.
    // The ofstream temporary is flushed and closed at the end of the statement, before the child
    // reads the script.
    std::ofstream(dir + "/script.txt") << "pane-add 160 96 8 16\n"
                                          "pane 1 " +
                                              plain +
                                              "\n"
                                              "attach CRT 1 content\n"
                                              "effects\n"
                                              "pane 1 " +
                                              crt +
                                              "\n"
                                              "detach CRT 1 content\n";
    // --echo-log sends the plug-in's log lines to standard error, where the load and shutdown
    // lines are checked below.
    auto r = test_support::run_child({KELVANE_DEVHOST_EXE, "--plugin", KELVANE_PLUGIN_DIR "/lumetta.so", "--echo-log",
                                      "--script", dir + "/script.txt"},
                                     "", dir);
    // The child's output is streamed with the failure, so a failed run shows what the host
    // printed.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("INFO [lumetta] Loaded 17 effects (17 builtin)"));
    EXPECT_THAT(r.out, HasSubstr("effect 1 \"CRT\" 1 pass, 5 tunable(s), on pane 1 content (lumetta)"));
    EXPECT_THAT(r.out, HasSubstr("saved 160x96 pane 1 composite to " + crt));
    EXPECT_THAT(r.err, HasSubstr("INFO [lumetta] Lumetta shut down"));

    std::string error;
    auto with = devhost::read_png(crt, &error);
    auto without = devhost::read_png(plain, &error);
    // Both reads share one error string, so the message shown comes from whichever read failed
    // last.
    ASSERT_TRUE(with && without) << error;
    EXPECT_EQ(with->width, 160);
    EXPECT_EQ(with->height, 96);
    EXPECT_NE(with->rgba, without->rgba);  // the effect shows
    test_support::remove_tree(dir);
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
