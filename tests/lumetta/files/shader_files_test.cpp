// External shader files: which files of the folder load, how much of a file
// is read, the "@layer" annotation, and the hot reload run by the frames.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lumetta/effects/layer_name.h"
#include "lumetta/files/shader_files.h"
#include "tests/lumetta/lumetta_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The input plus a colour: red, green and blue as given.
std::string tint_source(const std::string& layer_line, const char* rgb) {
    // layer_line becomes a comment on the first line, which is where "@layer" annotations are put.
    // The tint is added to the sampled colour and each channel is capped at 1.
    return "// " + layer_line + "\n#version 330 core\nin vec2 v_texcoord;\nout vec4 frag_color;\n" +
           "uniform sampler2D u_input;\nvoid main() {\n    vec4 c = texture(u_input, v_texcoord);\n" +
           "    frag_color = vec4(min(c.rgb + vec3(" + rgb + "), vec3(1.0)), c.a);\n}\n";
}

// "plain" is no annotation, so the file lands on the composite layer.
const std::string kPlain = tint_source("plain", "0.0, 0.0, 0.0");
// There is no semicolon after vec4(1.0), so this source fails to compile.
const std::string kBroken = "#version 330 core\nout vec4 frag_color;\nvoid main() { frag_color = vec4(1.0) }\n";

class ShaderFilesTest : public LumettaTest {
protected:
    test_support::TempDir dir{"lumetta-shaders"};

    std::vector<std::string> external_names() {
        std::vector<std::string> names = effect_names();
        // The first 17 names are the built-ins (the log reports "17 builtin"), so the rest are the
        // folder's files. This needs the plug-in to be started.
        return std::vector<std::string>(names.begin() + 17, names.end());
    }
    size_t count_lines(const std::string& line) {
        std::vector<std::string> lines = log_lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // A grey opaque pane; the plug-in focused on it.
    int32_t grey_pane() {
        int32_t pane = pane_with(16, 8, kLayerContent, [](int, int) {
            return std::array<uint8_t, 4>{64, 64, 64, 255};
        });
        fx().focus_pane(pane);
        return pane;
    }
    void make_current(const std::string& name) {
        std::vector<std::string> names = effect_names();
        auto at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end());
        // Writes the index straight into the plug-in's state without running a command. A failed
        // ASSERT leaves only this helper.
        fx_state()->current_index = static_cast<int32_t>(at - names.begin());
    }
    // A rewrite always changes the size or the time the host reports.
    void rewrite(const std::string& name, const std::string& text) {
        std::string path = dir.write(name, text);
        std::error_code ec;
        // Each rewrite moves the time forward 10 ms more than the one before (+10 ms, then +20
        // ms), so two saves within one clock tick still look changed. Errors go to ec and are not
        // checked.
        auto now = std::filesystem::last_write_time(path, ec);
        std::filesystem::last_write_time(path, now + std::chrono::milliseconds(++rewrites_ * 10), ec);
    }

private:
    int rewrites_ = 0;
};

TEST_F(ShaderFilesTest, OnlyLowerCaseGlslFilesOfTheFolderLoad) {
    dir.write("a.glsl", kPlain);
    dir.write("b.GLSL", kPlain);
    dir.write("c.glsl.bak", kPlain);
    dir.write(".glsl", kPlain);
    // A directory whose name ends ".glsl" must not become an effect.
    std::filesystem::create_directories(dir.file("d.glsl"));
    start_with_folder(dir.path());
    EXPECT_THAT(external_names(), ElementsAre("a"));
    const EffectEntry& a = entry("a");
    EXPECT_FALSE(a.builtin);
    EXPECT_EQ(a.path, dir.path() + "/a.glsl");
    EXPECT_EQ(a.layer, kLayerComposite);
    EXPECT_NE(a.mtime, 0u);
    EXPECT_THAT(log_lines(),
                Contains("INFO Loaded external shader 'a' => eid=" + std::to_string(a.id) + " layer=composite"));
    // 18 is the 17 built-ins plus "a".
    EXPECT_THAT(log_lines(), Contains("INFO Loaded 18 effects (17 builtin)"));
    // The name in another case is said, once however often the folder is looked at; the others are no shaders.
    frames(4, 0.5);
    const std::string misnamed = "WARN Shader file " + dir.path() +
                                 "/b.GLSL is not loaded: only names ending \".glsl\" in lower case become effects; "
                                 "rename it b.glsl";
    const std::vector<std::string> lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), misnamed), 1) << ::testing::PrintToString(lines);
    EXPECT_THAT(lines, Not(Contains(HasSubstr("c.glsl.bak"))));
}

// The file is 2 MiB. The cut at exactly 1048576 bytes falls inside the comment, so the kept source
// is kPlain plus a comment and it compiles.
TEST_F(ShaderFilesTest, ABigFileCompilesFromItsFirstMebibyte) {
    // A comment runs past the first MiB; what follows it would not compile.
    std::string text = kPlain + "// ";
    text.append(1048576 - text.size(), 'x');
    text += "\nthis is not GLSL\n";
    text.append(2 * 1048576 - text.size(), 'y');
    dir.write("big.glsl", text);
    start_with_folder(dir.path());
    EXPECT_THAT(external_names(), ElementsAre("big"));
    EXPECT_EQ(host_effect("big").passes[0].source.size(), 1048576u);
}

// The empty file fails when it is read, and bad.glsl fails when it is compiled. Over 10 polls of
// 0.5 s each, each failure is logged once. After both files are rewritten with a valid shader, the
// next poll loads them along with the new later.glsl.
TEST_F(ShaderFilesTest, AFileThatFailsIsTriedAgainOnlyOnceItChanges) {
    dir.write("empty.glsl", "");
    dir.write("bad.glsl", kBroken);
    start_with_folder(dir.path());
    frames(10, 0.5);
    EXPECT_EQ(count_lines("WARN Failed to read shader: " + dir.path() + "/empty.glsl"), 1u);
    std::vector<std::string> errors;
    for (const std::string& line : log_lines()) {
        if (line.starts_with("ERROR Compile error in 'bad': ")) errors.push_back(line);
    }
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_THAT(external_names(), IsEmpty());

    rewrite("bad.glsl", kPlain);
    rewrite("empty.glsl", kPlain);
    dir.write("later.glsl", kPlain);
    frames(1, 0.5);
    EXPECT_THAT(external_names(), ElementsAre("bad", "empty", "later"));
}

// Both saves land before the poll, so the poll reloads once, using the last text, and shows one
// toast.
TEST_F(ShaderFilesTest, SavingTwiceBetweenTwoPollsReloadsOnce) {
    dir.write("a.glsl", kPlain);
    start_with_folder(dir.path());
    std::string second = tint_source("second", "0.1, 0.0, 0.0");
    std::string third = tint_source("third", "0.2, 0.0, 0.0");
    frames(1, 0.2);
    rewrite("a.glsl", second);
    frames(1, 0.2);
    rewrite("a.glsl", third);
    frames(1, 0.2);  // the poll, at 0.6 s
    frames(4, 0.5);
    EXPECT_THAT(toasts(), ElementsAre("info 2 Reloaded: a"));
    EXPECT_THAT(log_lines(), Contains("INFO Reloaded: a"));
    EXPECT_EQ(host_effect("a").passes[0].source, third);
}

// Both panes get glow on the cursor layer. A reload that names a new layer (tab-separated here)
// must detach glow from the cursor layer of each pane and attach it on the scrollbar layer.
TEST_F(ShaderFilesTest, ALayerChangeMovesEveryPaneShowingTheEffect) {
    dir.write("glow.glsl", tint_source("@layer cursor", "0.0, 0.0, 0.0"));
    start_with_folder(dir.path());
    EXPECT_EQ(entry("glow").layer, kLayerCursor);
    make_current("glow");
    int32_t panes[2] = {grey_pane(), grey_pane()};
    for (int32_t pane : panes) {
        fx().focus_pane(pane);
        ASSERT_TRUE(host().calls().run_command("lumetta.toggle"));
    }
    rewrite("glow.glsl", tint_source("@layer\tscrollbar", "0.0, 0.0, 0.0"));
    frames(1, 0.5);
    EXPECT_EQ(entry("glow").layer, kLayerScrollbar);
    for (int32_t pane : panes) {
        EXPECT_EQ(host_effect("glow").attachment(pane, kLayerCursor), nullptr);
        EXPECT_NE(host_effect("glow").attachment(pane, kLayerScrollbar), nullptr);
        EXPECT_EQ(fx_state()->pane_effects[pane].layer, kLayerScrollbar);
    }
    EXPECT_EQ(toasts().back(), "info 2 Reloaded: glow");
}

// The grey 64/255 is about 0.25 in red. With the 0.5 tint added it becomes about 0.75, above 0.7.
TEST_F(ShaderFilesTest, ABrokenSaveKeepsTheOldProgramUntilItIsFixed) {
    dir.write("tint.glsl", tint_source("@layer content", "0.5, 0.0, 0.0"));
    start_with_folder(dir.path());
    make_current("tint");
    int32_t pane = grey_pane();
    ASSERT_TRUE(host().calls().run_command("lumetta.toggle"));
    auto red = [&] { return render(pane, kLayerContent).pixel(3, 3); };
    // The reading is taken through a fresh render each time, so it reflects whichever program is
    // attached now.
    EXPECT_GT(red()[0], 0.7f);

    rewrite("tint.glsl", kBroken);
    frames(1, 0.5);
    std::vector<std::string> shown = toasts();
    ASSERT_FALSE(shown.empty());
    EXPECT_THAT(shown.back(), StartsWith("error 4 Reload failed: tint\n"));
    EXPECT_GT(shown.back().size(), std::string("error 4 Reload failed: tint\n").size());  // the compiler's text
    // substr(8) drops the toast's "error 4 " prefix, so the same text must appear as an ERROR log
    // line.
    EXPECT_THAT(log_lines(), Contains("ERROR " + shown.back().substr(8)));
    // The failed compile leaves the earlier red-tinted program in place.
    EXPECT_GT(red()[0], 0.7f);
    size_t count = toasts().size();
    frames(3, 0.5);
    EXPECT_EQ(toasts().size(), count);  // not tried again until it changes

    rewrite("tint.glsl", tint_source("@layer content", "0.0, 0.0, 0.5"));
    frames(1, 0.5);
    EXPECT_EQ(toasts().back(), "info 2 Reloaded: tint");
    // The blue tint leaves red at about 0.25 and raises blue to about 0.75.
    std::array<float, 4> fixed = render(pane, kLayerContent).pixel(3, 3);
    EXPECT_LT(fixed[0], 0.3f);
    EXPECT_GT(fixed[2], 0.7f);
}

TEST_F(ShaderFilesTest, AHundredFilesAllLoad) {
    std::vector<std::string> want;
    for (int i = 0; i < 100; ++i) {
        char name[16];
        // Zero-padding gives f000 to f099, so the names' text order matches i.
        std::snprintf(name, sizeof name, "f%03d", i);
        dir.write(std::string(name) + ".glsl", kPlain);
        want.push_back(name);
    }
    start_with_folder(dir.path());
    EXPECT_THAT(external_names(), ElementsAreArray(want));
    // 117 is the 17 built-ins plus the 100 files.
    EXPECT_THAT(log_lines(), Contains("INFO Loaded 117 effects (17 builtin)"));
}

TEST(ShaderFileNames, LayerAnnotationsAndEffectNames) {
    struct Layer {
        const char* source;
        int32_t layer;
    };
    const Layer layers[] = {
        {"// @layer background\n", kLayerBackground},
        {"// @layer content", kLayerContent},
        {"// @layer contents", kLayerContent},
        {"/* @layer \t cursor */", kLayerCursor},
        {"// @layer scrollbar", kLayerScrollbar},
        {"// @layer composite", kLayerComposite},
        {"// @layer Cursor", kLayerComposite},
        {"// @layer\ncursor", kLayerComposite},
        {"// no annotation", kLayerComposite},
        {"// @layer cursor\n// @layer content", kLayerCursor},
        {"", kLayerComposite},
    };
    for (const Layer& l : layers) EXPECT_EQ(parse_layer_annotation(l.source), l.layer) << l.source;

    struct Name {
        const char* path;
        const char* name;
    };
    const Name names[] = {
        {"/x/glow.glsl", "glow"}, {"C:\\fx\\glow.glsl", "glow"}, {"glow.glsl", "glow"},
        {"/x/.glsl", ".glsl"},    {"/x/a.GLSL", "a.GLSL"},       {"/x/dir/", ""},
    };
    // The name is cut after the last "/" or "\", and a lower-case ".glsl" is dropped only if
    // something is left. A trailing slash leaves an empty name.
    for (const Name& n : names) EXPECT_EQ(effect_name_from_path(n.path), n.name) << n.path;
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
