// The development host's program with the real plug-in library: it loads
// with seventeen effects and saves a pane under "CRT" as a PNG; a pane takes,
// cycles and tunes effects by chord, and an edited shader file reloads.
#include <gmock/gmock.h>

#include <fstream>
#include <string>

#include "devhost/services/pane_image.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

using ::testing::HasSubstr;

// The devhost program runs as a child with the built plug-in and a script, and saves pane 1 twice:
// once bare and once with CRT on the content layer, so the two PNGs can be compared.
TEST(LumettaInTheProgram, LoadsSeventeenEffectsAndSavesAPaneUnderCrt) {
    std::string dir = test_support::make_temp_dir();
    std::string crt = dir + "/crt.png", plain = dir + "/plain.png";
    // The script adds a 160x96 pane with 8x16 cells, which becomes pane 1. It saves the pane,
    // attaches CRT, lists the effects, saves the pane again and detaches CRT before the program
    // exits.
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
    // The INFO log lines are looked for in stderr and the replies to commands in stdout; the child
    // runs with the temporary folder as its working folder.
    auto r = test_support::run_child({KELVANE_DEVHOST_EXE, "--plugin", KELVANE_PLUGIN_DIR "/lumetta.so", "--echo-log",
                                      "--script", dir + "/script.txt"},
                                     "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("INFO [lumetta] Loaded 17 effects (17 builtin)"));
    EXPECT_THAT(r.out, HasSubstr("effect 1 \"CRT\" 1 pass, 5 tunable(s), on pane 1 content (lumetta)"));
    EXPECT_THAT(r.out, HasSubstr("saved 160x96 pane 1 composite to " + crt));
    EXPECT_THAT(r.err, HasSubstr("INFO [lumetta] Lumetta shut down"));

    // Both reads share one error string, so it holds the message from whichever read failed last.
    std::string error;
    auto with = devhost::read_png(crt, &error);
    auto without = devhost::read_png(plain, &error);
    ASSERT_TRUE(with && without) << error;
    EXPECT_EQ(with->width, 160);
    EXPECT_EQ(with->height, 96);
    // The size matches for both images, so only a difference in pixels shows that CRT changed the
    // composite.
    EXPECT_NE(with->rgba, without->rgba);  // the effect shows
    test_support::remove_tree(dir);
}

// Reads the program's output up to the line holding `marker`; everything read.
// The deadline is only for a program that hangs: a sanitized host starting a
// software GL context on a loaded machine can take tens of seconds for its
// first line.
std::string read_until(test_support::ChildProcess& child, const std::string& marker) {
    std::string seen;
    // A read that fails or runs out of time ends the loop and returns what was read so far, so a
    // marker that never comes shows up as a failed HasSubstr in the caller.
    while (auto line = child.read_line(120000)) {
        seen += *line + "\n";
        if (line->find(marker) != std::string::npos) break;
    }
    return seen;
}

// APPDATA points at the temporary folder, so the plug-in finds glow.glsl in its shader folder;
// that makes 18 effects, hence "[2/18]". Ctrl+Shift+F applies CRT, and Ctrl+Shift+] moves to
// Scanlines and puts it on the pane because the pane already shows an effect; the window that
// window-slide 0 moves is then listed by "windows".
TEST(LumettaInTheProgram, APaneTakesCyclesAndTunesEffectsByChordAndAnEditedFileReloads) {
    test_support::TempDir dir("lumetta-program");
    std::string glow =
        dir.write("kelvane/plugins/lumetta/shaders/glow.glsl",
                  "#version 330 core\nin vec2 v_texcoord;\nout vec4 frag_color;\n"
                  "uniform sampler2D u_input;\nvoid main() { frag_color = texture(u_input, v_texcoord); }\n");
    test_support::ChildProcess child(
        {KELVANE_DEVHOST_EXE, "--plugin", KELVANE_PLUGIN_DIR "/lumetta.so", "--frame-time", "0.25"},
        {{"APPDATA", dir.path()}});
    ASSERT_TRUE(child.started());
    std::string png = dir.file("tuned.png");
    // Every line is written before any output is read, and the child handles them in the order
    // they were sent.
    for (const char* line : {"pane-add 160 96 8 16", "key Ctrl+Shift+F", "key Ctrl+Shift+]", "key Ctrl+Shift+;",
                             "window-slide 0 u_line_opacity 0.5", "windows", "effects"}) {
        ASSERT_TRUE(child.write_line(line));
    }
    ASSERT_TRUE(child.write_line("pane 1 " + png));
    ASSERT_TRUE(child.write_line("notifications"));
    // The read stops at the Scanlines toast, which the "notifications" reply lists after the
    // earlier replies.
    std::string first = read_until(child, "[2/18] Scanlines");
    EXPECT_THAT(first, HasSubstr("loaded lumetta"));
    // The slider stands at 0.5, the top of its range [0, 0.5], as set by window-slide.
    EXPECT_THAT(first, HasSubstr("slider u_line_opacity \"line_opacity\" 0.5 [0, 0.5] step 0.00999999978"));
    EXPECT_THAT(first, HasSubstr("\"Scanlines\" 1 pass, 2 tunable(s), on pane 1 content (lumetta)"));
    EXPECT_THAT(first, HasSubstr("saved 160x96 pane 1 composite to " + png));
    EXPECT_THAT(first, HasSubstr("info \"Lumetta\" \"CRT\" duration=2 (lumetta)"));

    // The rewritten file adds a layer comment and halves the output. "frames 3" lets frames run,
    // and during them the plug-in notices the change and posts "Reloaded: glow".
    dir.write("kelvane/plugins/lumetta/shaders/glow.glsl",
              "// @layer cursor\n#version 330 core\nin vec2 v_texcoord;\nout vec4 frag_color;\n"
              "uniform sampler2D u_input;\nvoid main() { frag_color = texture(u_input, v_texcoord) * 0.5; }\n");
    (void)glow;
    ASSERT_TRUE(child.write_line("frames 3"));
    ASSERT_TRUE(child.write_line("notifications"));
    std::string second = read_until(child, "Reloaded: glow");
    EXPECT_THAT(second, HasSubstr("info \"Lumetta\" \"Reloaded: glow\" duration=2 (lumetta)"));
    // After quit the child must exit with code 0 within the wait's limit; only then is the PNG
    // written earlier checked.
    ASSERT_TRUE(child.write_line("quit"));
    EXPECT_EQ(child.wait(20000), 0);

    std::string error;
    auto tuned = devhost::read_png(png, &error);
    ASSERT_TRUE(tuned) << error;
    EXPECT_EQ(tuned->width, 160);
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
