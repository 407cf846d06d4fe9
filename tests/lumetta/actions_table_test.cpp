// Everything a person can do with the pane effects, and what the person then
// sees: a notification, the effects on the pane, the parameter window, the
// terminal. Each row is the stand-in terminal run as a program in a folder of
// its own, which is also its application-data folder, so the shader folder
// is $DIR/kelvane/plugins/lumetta/shaders unless a row configures another.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/action_table.h"
#include "tests/support/temp_dir.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

using test_support::ActionRow;
using test_support::EnvChange;
using test_support::MidRunAct;

// $DIR stays unexpanded here. When a row writes files, with_dir puts that row's own folder in its
// place, while the expected messages use the text as written, just as the .env values and argv do.
const std::string kShaders = "$DIR/kelvane/plugins/lumetta/shaders";

// The smallest shader the README describes, as a person would copy it.
std::string example_shader() {
    // Read from the source tree when a row is prepared, so the row tests the example file as it
    // stands; that row expects one tunable, u_strength, at 0.6, and the effect listed as [18/18]
    // tint.
    return test_support::read_file(KELVANE_SOURCE_DIR "/plugins/lumetta/examples/tint.glsl");
}

// A shader with no tunable uniform.
const std::string kPlainShader =
    "#version 330 core\nin vec2 v_texcoord;\nout vec4 frag_color;\nuniform sampler2D u_input;\n"
    "void main() { frag_color = texture(u_input, v_texcoord); }\n";

// Every shader file and folder file a row writes goes through write_row_file.
void put(const std::string& path, const std::string& text) {
    test_support::write_row_file(path, text);
}

// A file in the default shader folder; the folder alone for an empty name.
std::function<void(const std::string&)> shader(const std::string& name, const std::string& text) {
    // The closure runs later against the row's folder, so name and text are captured by value
    // rather than referring to this call's arguments.
    return [name, text](const std::string& dir) {
        const std::string folder = test_support::with_dir(kShaders, dir);
        std::filesystem::create_directories(folder);
        // An empty name only makes the folder. The saved-while-running row needs this so the file
        // it writes mid-run lands in a folder that already existed at start-up.
        if (!name.empty()) put(folder + "/" + name, text);
    };
}

// The stand-in's configuration, where --profile $DIR/profile finds it.
std::function<void(const std::string&)> configured(const std::string& json) {
    // Only argv from host_with_profile() gets --profile, so each row that writes a configuration
    // uses that argv.
    return [json](const std::string& dir) { test_support::write_row_config(dir, json); };
}

// The devhost program with lumetta.so loaded, both taken from paths fixed at build time.
std::vector<std::string> host() {
    return test_support::devhost_with(KELVANE_DEVHOST_EXE, KELVANE_PLUGIN_DIR "/lumetta.so");
}

// The same program, with devhost_with's third argument set to true; this is the argv that the rows
// with a configuration use.
std::vector<std::string> host_with_profile() {
    return test_support::devhost_with(KELVANE_DEVHOST_EXE, KELVANE_PLUGIN_DIR "/lumetta.so", true);
}

// Every row sets at least APPDATA. The home-folder rows list APPDATA again beside HOME because a
// row's .env replaces this list rather than adding to it.
const std::vector<EnvChange> kDataFolder = {{"APPDATA", "$DIR"}};

// Each row runs .argv with .env, feeds it .input and looks for each .out entry as part of what it
// prints, so a row may give just the start or the end of a message. .never lists text that must
// not appear, and .err lists text expected on the error output. Counts such as [2/17] come from
// the 17 built-ins, running from CRT to Background Blur. The previous-effect key with nothing
// chosen wraps to the last one, and own shaders follow the built-ins, making 18.
const ActionRow kRows[] = {
    // ---- the commands and their keys ----
    {.name = "toggle puts the current effect on the focused pane",
     .argv = host(),
     .input = "pane-add 320 200\nkey Ctrl+Shift+F\neffects\nnotifications\n",
     .out = {"effect 1 \"CRT\" 1 pass, 5 tunable(s), on pane 1 content", "info \"Lumetta\" \"CRT\""},
     .env = kDataFolder},
    {.name = "toggle again takes it off",
     .argv = host(),
     .input = "pane-add 320 200\nkey Ctrl+Shift+F\nkey Ctrl+Shift+F\nnotifications\n",
     .out = {"\"Effect OFF on pane 1\""},
     .env = kDataFolder},
    {.name = "toggle with no pane focused",
     .argv = host(),
     .input = "key Ctrl+Shift+F\nnotifications\n",
     .out = {"\"No terminal pane has the focus: click into one, then try again\""},
     .env = kDataFolder},
    {.name = "next effect moves the pane's effect along",
     .argv = host(),
     .input = "pane-add 320 200\nkey Ctrl+Shift+F\nkey Ctrl+Shift+]\neffects\nnotifications\n",
     .out = {"\"Scanlines\" 1 pass, 2 tunable(s), on pane 1 content", "\"[2/17] Scanlines\""},
     .env = kDataFolder},
    {.name = "previous effect wraps to the last",
     .argv = host(),
     .input = "key Ctrl+Shift+[\nnotifications\n",
     .out = {"\"[17/17] Background Blur\""},
     .env = kDataFolder},
    {.name = "the off command",
     .argv = host(),
     .input = "pane-add 320 200\nkey Ctrl+Shift+F\nrun lumetta.off\neffects\nnotifications\n",
     .out = {"\"All effects removed\""},
     .never = {"on pane 1"},
     .env = kDataFolder},
    {.name = "the off command on a pane without an effect",
     .argv = host(),
     .input = "pane-add 320 200\nrun lumetta.off\nnotifications\n",
     .out = {"\"Pane 1 shows no effect: nothing to remove\""},
     .env = kDataFolder},
    {.name = "the off command with no pane focused",
     .argv = host(),
     .input = "run lumetta.off\nnotifications\n",
     .out = {"\"No terminal pane has the focus: click into one, then try again\""},
     .env = kDataFolder},

    // ---- the parameter window ----
    {.name = "the parameter window opens",
     .argv = host(),
     .input = "pane-add 320 200\nkey Ctrl+Shift+F\nkey Ctrl+Shift+;\nwindows\n",
     .out = {"window 0 \"Shader Parameters\" shown", "label \"CRT\"", "slider u_curvature \"curvature\""},
     .env = kDataFolder},
    {.name = "the parameter key again closes the window",
     .argv = host(),
     .input = "key Ctrl+Shift+;\nkey Ctrl+Shift+;\nwindows\n",
     .out = {"(no tool windows)"},
     .env = kDataFolder},
    {.name = "a slider moved",
     .argv = host(),
     .input = "pane-add 320 200\nkey Ctrl+Shift+F\nkey Ctrl+Shift+;\nwindow-slide 0 u_curvature 0.05\nwindows\n",
     .out = {"slider u_curvature \"curvature\" 0.04999"},
     .env = kDataFolder},
    {.name = "the parameter window follows the next effect",
     .argv = host(),
     .input = "key Ctrl+Shift+;\nkey Ctrl+Shift+]\nwindows\n",
     .out = {"label \"Scanlines\"", "slider u_line_opacity"},
     .env = kDataFolder},
    {.name = "the parameter window of an effect without tunables",
     .argv = host(),
     .input = "key Ctrl+Shift+[\nkey Ctrl+Shift+;\nnotifications\n",
     .out = {"\"No parameters for this effect\""},
     .env = kDataFolder,
     .prepare = shader("plain.glsl", kPlainShader)},

    // ---- own shaders in the shader folder ----
    {.name = "the README's own shader",
     .argv = host(),
     .input =
         "pane-add 320 200\nkey Ctrl+Shift+[\nkey Ctrl+Shift+F\neffects\nkey Ctrl+Shift+;\nwindows\nnotifications\n",
     .out = {"\"tint\" 1 pass, 1 tunable(s), on pane 1 content", "\"[18/18] tint\"",
             "slider u_strength \"strength\" 0.6"},
     .env = kDataFolder,
     .prepare = [](const std::string& dir) { shader("tint.glsl", example_shader())(dir); }},
    {.name = "an own shader that does not compile",
     .argv = host(),
     .input = "notifications\n",
     .out = {"error \"Lumetta\" \"Compile error in 'bad' (" + kShaders + "/bad.glsl), fix it and save: "},
     .env = kDataFolder,
     .prepare = shader("bad.glsl", "#version 330 core\nvoid main() { nope }\n")},
    {.name = "an own shader fixed and saved",
     .argv = host(),
     .input = "echo started\n",
     .out = {"\"New effect: bad [18/18]\""},
     .env = kDataFolder,
     .prepare = shader("bad.glsl", "#version 330 core\nvoid main() { nope }\n"),
     .mid_run = MidRunAct{"started",
                          [](const std::string& dir) {
                              // The file is replaced by a shader that compiles while devhost runs;
                              // once it is seen, bad becomes effect 18 of 18, after the built-ins.
                              put(test_support::with_dir(kShaders, dir) + "/bad.glsl", kPlainShader);
                          },
                          "frames 40\nnotifications\n"}},
    {.name = "an empty own shader",
     .argv = host(),
     .input = "notifications\n",
     .out = {"warn \"Lumetta\" \"Cannot load shader " + kShaders +
             "/empty.glsl: the file is empty; write a fragment shader in it"},
     .env = kDataFolder,
     .prepare = shader("empty.glsl", "")},
    // On a system that ignores case in names ".GLSL" is as good as ".glsl": a
    // file passed over in silence would read as lumetta ignoring it.
    {.name = "an own shader named with GLSL in capitals",
     .argv = host(),
     .input = "frames 40\nnotifications\n",
     .out = {"warn \"Lumetta\" \"Shader file " + kShaders +
             "/Tint.GLSL is not loaded: only names ending \\\".glsl\\\" in lower case become effects; rename it "
             "Tint.glsl\""},
     .env = kDataFolder,
     .prepare = shader("Tint.GLSL", example_shader()),
     .after =
         [](const std::string&, const test_support::ChildResult& run) {
             // Said once, though the folder is looked at again every half second.
             size_t said = 0;
             // Counts each occurrence, searching again from one past the last hit, so a warning
             // repeated on a later look at the folder gives 2 and fails.
             for (size_t at = run.out.find("/Tint.GLSL is not loaded"); at != std::string::npos;
                  at = run.out.find("/Tint.GLSL is not loaded", at + 1)) {
                 ++said;
             }
             EXPECT_EQ(said, 1u) << run.out;
         }},
    {.name = "an own shader saved while running",
     .argv = host(),
     .input = "echo started\n",
     .out = {"\"New effect: plain [18/18]\""},
     .env = kDataFolder,
     .prepare = shader("", ""),
     .mid_run = MidRunAct{"started",
                          [](const std::string& dir) {
                              // The file appears in a folder that was empty at start-up; the
                              // frames that follow give the folder watch time to find it before
                              // notifications are listed.
                              put(test_support::with_dir(kShaders, dir) + "/plain.glsl", kPlainShader);
                          },
                          "frames 40\nnotifications\n"}},
    {.name = "an own shader changed while running",
     .argv = host(),
     .input = "echo started\n",
     .out = {"info \"Lumetta\" \"Reloaded: plain\""},
     .env = kDataFolder,
     .prepare = shader("plain.glsl", kPlainShader),
     .mid_run = MidRunAct{"started",
                          [](const std::string& dir) {
                              // The content changes only by an appended comment, and that is
                              // enough for a reload to be reported.
                              put(test_support::with_dir(kShaders, dir) + "/plain.glsl", kPlainShader + "// saved\n");
                          },
                          "frames 40\nnotifications\n"}},
    {.name = "an own shader broken while running",
     .argv = host(),
     .input = "echo started\n",
     .out = {"error \"Lumetta\" \"Reload failed: plain\\n"},
     .env = kDataFolder,
     .prepare = shader("plain.glsl", kPlainShader),
     .mid_run = MidRunAct{"started",
                          [](const std::string& dir) {
                              // A file that cannot compile replaces a working one; this row checks
                              // the message's first line.
                              put(test_support::with_dir(kShaders, dir) + "/plain.glsl", "#version 330 core\nnope\n");
                          },
                          "frames 40\nnotifications\n"}},
    {.name = "an own shader broken while running says where and what stays",
     .argv = host(),
     .input = "echo started\n",
     .out = {"\\n" + kShaders +
             "/plain.glsl: fix it and save; until then the last version that compiled stays in use\""},
     .env = kDataFolder,
     .prepare = shader("plain.glsl", kPlainShader),
     .mid_run = MidRunAct{"started",
                          [](const std::string& dir) {
                              // Same breakage as the row above; this row checks the end of the
                              // message, after its line break, for the path and for what stays in
                              // use.
                              put(test_support::with_dir(kShaders, dir) + "/plain.glsl", "#version 330 core\nnope\n");
                          },
                          "frames 40\nnotifications\n"}},
    {.name = "an own shader deleted while running",
     .argv = host(),
     .input = "echo started\n",
     .out = {"warn \"Lumetta\" \"Shader file " + kShaders +
                 "/plain.glsl is gone: the effect plain keeps its last version until lumetta stops; put the file back "
                 "to change it again\"",
             "\"[18/18] plain\""},
     .env = kDataFolder,
     .prepare = shader("plain.glsl", kPlainShader),
     .mid_run = MidRunAct{"started",
                          [](const std::string& dir) {
                              // Only the file is removed; the previous-effect key afterwards shows
                              // plain still listed as the 18th effect.
                              std::filesystem::remove(test_support::with_dir(kShaders, dir) + "/plain.glsl");
                          },
                          "frames 40\nkey Ctrl+Shift+[\nnotifications\n"}},
    {.name = "the shader folder deleted while running",
     .argv = host(),
     .input = "echo started\n",
     .out = {"warn \"Lumetta\" \"Shader folder " + kShaders +
             " is gone: its effects keep their last versions until lumetta stops, and new shaders are looked for there "
             "again once it is back\""},
     .never = {"Shader file"},
     .env = kDataFolder,
     .prepare = shader("plain.glsl", kPlainShader),
     .mid_run =
         MidRunAct{"started",
                   [](const std::string& dir) { std::filesystem::remove_all(test_support::with_dir(kShaders, dir)); },
                   "frames 40\nnotifications\n"}},

    // ---- the configuration key "shader_dir" and APPDATA ----
    {.name = "the default shader folder not made yet says nothing",
     .argv = host(),
     .input = "notifications\n",
     .out = {"(no notifications)"},
     .env = kDataFolder},
    {.name = "a configured shader folder",
     .argv = host_with_profile(),
     .input = "key Ctrl+Shift+[\nnotifications\n",
     .out = {"\"[18/18] plain\""},
     .env = kDataFolder,
     .prepare =
         [](const std::string& dir) {
             // The configured folder is written with $DIR too, so [18/18] plain in the output
             // shows that the file placed there was found.
             configured(R"({"lumetta":{"shader_dir":"$DIR/fx"}})")(dir);
             put(dir + "/fx/plain.glsl", kPlainShader);
         }},
    {.name = "a configured shader folder that does not exist",
     .argv = host_with_profile(),
     .input = "notifications\n",
     .out = {"warn \"Lumetta\" \"Shader folder $DIR/nothere does not exist, so no own shaders are loaded: make it "
             "and put .glsl files in it, or fix \\\"shader_dir\\\" in the lumetta configuration\""},
     .env = kDataFolder,
     .prepare = configured(R"({"lumetta":{"shader_dir":"$DIR/nothere"}})")},
    {.name = "a configured shader folder in the home folder",
     .argv = host_with_profile(),
     .input = "key Ctrl+Shift+[\nnotifications\n",
     .out = {"\"[18/18] plain\""},
     .never = {"does not exist"},
     .env = {{"APPDATA", "$DIR"}, {"HOME", "$DIR/home"}},
     .prepare =
         [](const std::string& dir) {
             // The ~ is expanded with HOME, which this row's .env sets to $DIR/home, the folder
             // where the file is put.
             configured(R"({"lumetta":{"shader_dir":"~/shaders"}})")(dir);
             put(dir + "/home/shaders/plain.glsl", kPlainShader);
         }},
    {.name = "a configured shader folder in the home folder that does not exist",
     .argv = host_with_profile(),
     .input = "notifications\n",
     .out = {"warn \"Lumetta\" \"Shader folder $DIR/home/nothere does not exist, so no own shaders are loaded: "
             "make it and put .glsl files in it, or fix \\\"shader_dir\\\" in the lumetta configuration\""},
     .env = {{"APPDATA", "$DIR"}, {"HOME", "$DIR/home"}},
     .prepare = configured(R"({"lumetta":{"shader_dir":"~/nothere"}})")},
    {.name = "a configured shader folder in the home folder while no home folder is set",
     .argv = host_with_profile(),
     .input = "notifications\n",
     .out = {"warn \"Lumetta\" \"Shader folder ~/shaders cannot be found: ~ could not be expanded because HOME is not "
             "set, so no own shaders are loaded: set HOME, or write the folder's whole path in \\\"shader_dir\\\" in "
             "the lumetta configuration\""},
     .never = {"does not exist"},
     .env = {{"APPDATA", "$DIR"}, {"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}},
     .prepare = configured(R"({"lumetta":{"shader_dir":"~/shaders"}})")},
    {.name = "a configured shader folder that is a file",
     .argv = host_with_profile(),
     .input = "notifications\n",
     .out = {"\"Shader folder $DIR/fx.txt is a file, not a folder, so no own shaders are loaded: fix "
             "\\\"shader_dir\\\" in the lumetta configuration\""},
     .env = kDataFolder,
     .prepare =
         [](const std::string& dir) {
             // The configured path names a file, made here so that it exists but is not a folder.
             configured(R"({"lumetta":{"shader_dir":"$DIR/fx.txt"}})")(dir);
             put(dir + "/fx.txt", "not a folder\n");
         }},
    {.name = "a shader folder that cannot be read",
     .argv = test_support::as_ordinary_user({"$DIR/kelvane-devhost", "--plugin", "$DIR/lumetta.so"}),
     .input = "notifications\n",
     .out = {"\"Shader folder " + kShaders +
             " cannot be read, so no own shaders are loaded: check that you may read it\""},
     .env = kDataFolder,
     .prepare =
         [](const std::string& dir) {
             // The argv names copies in $DIR, made here and opened to others, rather than the
             // build outputs; each copy's result must be non-empty.
             ASSERT_FALSE(test_support::copy_open_to_others(KELVANE_DEVHOST_EXE, dir).empty());
             ASSERT_FALSE(test_support::copy_open_to_others(KELVANE_PLUGIN_DIR "/lumetta.so", dir).empty());
             // The folder and its file are made first; the next line then takes every permission
             // off the folder, so it exists but an ordinary user cannot read it.
             shader("plain.glsl", kPlainShader)(dir);
             ::chmod(test_support::with_dir(kShaders, dir).c_str(), 0);
         }},
    {.name = "a shader folder value of another type",
     .argv = host_with_profile(),
     .input = "notifications\n",
     .err = {"Configuration key \"shader_dir\": 5"},
     .env = kDataFolder,
     .prepare = configured(R"({"lumetta":{"shader_dir":5}})")},
    {.name = "a misspelt configuration key",
     .argv = host_with_profile(),
     .input = "notifications\n",
     .out = {"warn \"Lumetta\" \"Configuration key \\\"shaderdir\\\" is not a lumetta setting; it is ignored. Fix "
             "it in the lumetta configuration, whose one setting is \\\"shader_dir\\\"\""},
     .env = kDataFolder,
     .prepare = configured(R"({"lumetta":{"shaderdir":"$DIR/fx"}})")},
    {.name = "a shader folder value of another type is shown",
     .argv = host_with_profile(),
     .input = "notifications\n",
     .out = {"warn \"Lumetta\" \"Configuration key \\\"shader_dir\\\": 5 is not a text",
             "Fix \\\"shader_dir\\\" in the lumetta configuration\""},
     .env = kDataFolder,
     .prepare = configured(R"({"lumetta":{"shader_dir":5}})")},
};

// One parameterised test over kRows; all the work happens in run_row.
class LumettaActions : public test_support::ActionTableTest {};

TEST_P(LumettaActions, AnswersWhereThePersonLooks) {
    run_row();
}

// Each instance is named by row_name from its row.
INSTANTIATE_TEST_SUITE_P(Rows, LumettaActions, ::testing::ValuesIn(test_support::by_address(kRows)),
                         test_support::row_name);

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
