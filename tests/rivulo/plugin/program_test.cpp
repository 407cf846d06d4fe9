// rivulo in the kelvane-devhost program, as a person starts it: a machine
// without yt-dlp, where the panel has to say why a link does not play.
#include <gmock/gmock.h>

#include <regex>
#include <string>

#include "tests/rivulo/support/test_files.h"
#include "tests/support/child_process.h"

namespace rivulo_plugin_test {
namespace {

using kelvane::test_support::ChildResult;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(RivuloProgram, WithoutYtDlpThePanelSaysWhyALinkDoesNotPlayAndWhatToDo) {
    const kelvane::plugin::rivulo::testing::TempDir dir;
    // Nothing listens on the discard port; nothing is asked of it either.
    const ChildResult r =
        kelvane::test_support::run_child({KELVANE_DEVHOST_EXE, "--plugin", KELVANE_PLUGIN_DIR "/rivulo.so"},
                                         "open rivulo\n"
                                         "clipboard http://127.0.0.1:9/clip.mp4\n"
                                         "run rivulo.open_url_clipboard\n"
                                         "tree\n",
                                         dir.path(), {{"PATH", "/nonexistent"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Widgets by what they show, whatever their handles.
    const std::string tree = std::regex_replace(r.out, std::regex("#[0-9]+"), "#");
    const std::string advice = R"("yt-dlp not found: install yt-dlp or set \"yt_dlp_path\" in rivulo's configuration")";
    // Under the link, why it does not play and what to do; beside it, no "Idle".
    EXPECT_THAT(tree, HasSubstr("label # \"http://127.0.0.1:9/clip.mp4\" style=1\n"
                                "          label # " +
                                advice +
                                " style=3\n"
                                "        spacer #\n"
                                "        label # \"Error  auto\" style=3\n"));
    // The media area's state says it too.
    EXPECT_THAT(tree, HasSubstr("canvas # 320x320 on: draw\n          label # " + advice));
    EXPECT_THAT(r.out, Not(HasSubstr("Idle")));
}

}  // namespace
}  // namespace rivulo_plugin_test
