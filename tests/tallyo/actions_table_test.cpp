// Everything a person can do with the log viewer, and what the person then
// sees: the panel's footer and lines, a notification, the terminal. Each row
// is the stand-in terminal run as a program in a folder of its own, which is
// also its application-data folder, so "the terminal's log" is
// $DIR/kelvane/logs/kelvane.log unless a row's configuration names another.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/action_table.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using test_support::ActionRow;
using test_support::ChildResult;
using test_support::EnvChange;
using test_support::MidRunAct;

const std::string kDash = " \xE2\x80\x94 ";
const std::string kTerminalLog = "$DIR/kelvane/logs/kelvane.log";
const std::string kThreeLines = "alpha one\nERROR beta\nalpha two\n";

// `text` as the file at `path` (under the row's folder), folders made as needed.
void put(const std::string& path, const std::string& text) {
    test_support::write_row_file(path, text);
}

// The stand-in's configuration, kept where --profile $DIR/profile finds it.
void configure(const std::string& dir, const std::string& json) {
    test_support::write_row_config(dir, json);
}

std::function<void(const std::string&)> with_file(const std::string& name, const std::string& text) {
    return [name, text](const std::string& dir) { put(dir + "/" + name, text); };
}

// The file named in the configuration's "file", with `text` in it.
std::function<void(const std::string&)> configured_file(const std::string& name, const std::string& text) {
    return [name, text](const std::string& dir) {
        configure(dir, R"({"tallyo":{"file":"$DIR/)" + name + R"("}})");
        if (!text.empty()) put(dir + "/" + name, text);
    };
}

size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
}

// tallyo draws nothing: the stand-in spares itself the GL driver.
std::vector<std::string> host() {
    std::vector<std::string> argv = test_support::devhost_with(KELVANE_DEVHOST_EXE, KELVANE_PLUGIN_DIR "/tallyo.so");
    argv.push_back("--gl-on-demand");
    return argv;
}

std::vector<std::string> host_with_profile() {
    std::vector<std::string> argv =
        test_support::devhost_with(KELVANE_DEVHOST_EXE, KELVANE_PLUGIN_DIR "/tallyo.so", true);
    argv.push_back("--gl-on-demand");
    return argv;
}

const std::vector<EnvChange> kDataFolder = {{"APPDATA", "$DIR"}};

// A "file" of `value` names no file: said once however often it is read, and
// the terminal's log is shown instead.
ActionRow file_value_naming_no_file(std::string name, const std::string& value) {
    return {.name = std::move(name),
            .argv = host_with_profile(),
            .input = "open tallyo\nrun tallyo.open\nrun tallyo.open\ntree\n",
            .out = {kTerminalLog + kDash + "3 lines\""},
            .err = {"Configuration key \"file\": \"" + value + "\" names no file; using \"" + kTerminalLog + "\""},
            .env = kDataFolder,
            .prepare =
                [value](const std::string& dir) {
                    configure(dir, R"({"tallyo":{"file":")" + value + R"("}})");
                    put(dir + "/kelvane/logs/kelvane.log", kThreeLines);
                },
            .after =
                [](const std::string&, const ChildResult& run) {
                    EXPECT_EQ(count_of(run.out + run.err, "Configuration key \"file\""), 1u);
                }};
}

const ActionRow kRows[] = {
    // ---- the file shown: the terminal's log, the configuration's "file", APPDATA ----
    {.name = "open the panel on the terminal's log",
     .argv = host(),
     .input = "open tallyo\ntree\n",
     .out = {kTerminalLog + kDash + "3 lines\"", "ERROR beta\" style=0 color=#ff6b6bff"},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "the terminal's log is not there",
     .argv = host(),
     .input = "open tallyo\ntree\n",
     .out = {"\"Cannot read file: " + kTerminalLog + " (no such file)\""},
     .never = {"\"No file loaded\""},
     .env = kDataFolder},
    {.name = "no data folder and no file configured",
     .argv = host(),
     .input = "open tallyo\ntree\nrun tallyo.open\nnotifications\n",
     .out = {"No file loaded: set \\\"file\\\" in the tallyo configuration"},
     .env = {{"APPDATA", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}}},
    {.name = "the configured file is shown",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\n",
     .out = {"$DIR/app.log" + kDash + "3 lines\""},
     .env = kDataFolder,
     .prepare = configured_file("app.log", kThreeLines)},
    {.name = "the configured file is a folder",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\n",
     .out = {"\"Cannot read file: $DIR/logs (it is a folder)\""},
     .never = {"\"No file loaded\""},
     .env = kDataFolder,
     .prepare =
         [](const std::string& dir) {
             configured_file("logs", "")(dir);
             ::mkdir((dir + "/logs").c_str(), 0755);
         }},
    {.name = "the configured file is a pipe",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\n",
     .out = {"\"Cannot read file: $DIR/app.log (it is a pipe, not a file)\""},
     .never = {"cannot be opened for reading"},
     .env = kDataFolder,
     .prepare =
         [](const std::string& dir) {
             configured_file("app.log", "")(dir);
             ::mkfifo((dir + "/app.log").c_str(), 0644);
         }},
    {.name = "the configured file is a device",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\nrun tallyo.open\nnotifications\n",
     .out = {"\"Cannot read file: /dev/null (it is a device, not a file)\"",
             "Cannot read file: /dev/null (it is a device, not a file)"},
     .never = {"cannot be opened for reading"},
     .env = kDataFolder,
     .prepare = [](const std::string& dir) { configure(dir, R"({"tallyo":{"file":"/dev/null"}})"); }},
    {.name = "the configured file is larger than 256 MiB",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\n",
     .out = {"\"Cannot read file: $DIR/huge.log (larger than 256 MiB)\""},
     .env = kDataFolder,
     .prepare =
         [](const std::string& dir) {
             configured_file("huge.log", "")(dir);
             // Sparse: the size is all that counts.
             if (FILE* f = std::fopen((dir + "/huge.log").c_str(), "wb")) {
                 std::fseek(f, 256L * 1024 * 1024, SEEK_SET);
                 std::fputc('\n', f);
                 std::fclose(f);
             }
         }},
    {.name = "an empty file",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\n",
     .out = {"$DIR/app.log" + kDash + "empty\""},
     .env = kDataFolder,
     .prepare =
         [](const std::string& dir) {
             configured_file("app.log", "")(dir);
             put(dir + "/app.log", "");
         }},
    {.name = "a file of one line",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\n",
     .out = {"$DIR/app.log" + kDash + "1 line\""},
     .never = {"1 lines"},
     .env = kDataFolder,
     .prepare = configured_file("app.log", "only\n")},
    {.name = "a file value of another type is said once",
     .argv = host_with_profile(),
     .input = "run tallyo.open\nrun tallyo.open\nrun tallyo.open\n",
     .err = {"Configuration key \"file\": 42"},
     .env = kDataFolder,
     .prepare =
         [](const std::string& dir) {
             configure(dir, R"({"tallyo":{"file":42}})");
             put(dir + "/kelvane/logs/kelvane.log", kThreeLines);
         },
     .after = [](const std::string&,
                 const ChildResult& run) { EXPECT_EQ(count_of(run.out + run.err, "Configuration key \"file\""), 1u); }},
    file_value_naming_no_file("an empty file value is said once", ""),
    file_value_naming_no_file("a blank file value is said once", "   "),
    {.name = "a file in the home folder",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\n",
     .out = {"$DIR/home/x.log" + kDash + "3 lines\""},
     .env = {{"APPDATA", "$DIR"}, {"HOME", "$DIR/home"}},
     .prepare =
         [](const std::string& dir) {
             configure(dir, R"({"tallyo":{"file":"~/x.log"}})");
             put(dir + "/home/x.log", kThreeLines);
         }},
    {.name = "a file in the home folder while no home folder is set",
     .argv = host_with_profile(),
     .input = "open tallyo\ntree\nrun tallyo.open\nnotifications\n",
     .out = {"\"Cannot read file: ~/x.log (~ could not be expanded because HOME is not set; set HOME, or name the file "
             "by its whole path)\"",
             "warn \"Tallyo\" \"Cannot read file: ~/x.log (~ could not be expanded because HOME is not set"},
     .never = {"no such file"},
     .env = {{"APPDATA", "$DIR"}, {"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}},
     .prepare = [](const std::string& dir) { configure(dir, R"({"tallyo":{"file":"~/x.log"}})"); }},
    {.name = "a file deleted while followed",
     .argv = host_with_profile(),
     .input = "open tallyo\ntoggle Follow\ntree\necho followed\n",
     .out = {"$DIR/app.log" + kDash + "3 lines | FOLLOW\"",
             "\"Cannot read file: $DIR/app.log (no such file)" + kDash + "showing the 3 lines read before\""},
     .env = kDataFolder,
     .prepare = configured_file("app.log", kThreeLines),
     .mid_run = MidRunAct{"followed", [](const std::string& dir) { std::remove((dir + "/app.log").c_str()); },
                          "frames 70\ntree\n"}},
    {.name = "a file that grows while followed",
     .argv = host_with_profile(),
     .input = "open tallyo\ntoggle Follow\necho followed\n",
     .out = {"$DIR/app.log" + kDash + "4 lines | FOLLOW\""},
     .env = kDataFolder,
     .prepare = configured_file("app.log", kThreeLines),
     .mid_run =
         MidRunAct{"followed",
                   [](const std::string& dir) { std::ofstream(dir + "/app.log", std::ios::app) << "WARN gamma\n"; },
                   "frames 70\ntree\n"}},

    // ---- the commands ----
    {.name = "the open command says what it opened",
     .argv = host_with_profile(),
     .input = "run tallyo.open\nnotifications\n",
     .out = {"info \"Tallyo\" \"Showing $DIR/app.log" + kDash + "3 lines\""},
     .env = kDataFolder,
     .prepare = configured_file("app.log", kThreeLines)},
    {.name = "the open command on a file that is not there",
     .argv = host_with_profile(),
     .input = "run tallyo.open\nnotifications\n",
     .out = {"warn \"Tallyo\" \"Cannot read file: $DIR/missing.log (no such file)\""},
     .env = kDataFolder,
     .prepare = configured_file("missing.log", "")},
    {.name = "the search command with the panel open",
     .argv = host(),
     .input = "open tallyo\nrun tallyo.search\ntree\n",
     .out = {"placeholder=\"Search...\" on: text [focused]"},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "the search command without a panel",
     .argv = host(),
     .input = "run tallyo.search\nnotifications\n",
     .out = {"Open the Tallyo panel to search"},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "the follow command with the panel open",
     .argv = host(),
     .input = "open tallyo\nrun tallyo.follow\ntree\n",
     .out = {"checkbox #4 [x] \"Follow\"", kTerminalLog + kDash + "3 lines | FOLLOW\""},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "the follow command without a panel",
     .argv = host(),
     .input = "run tallyo.follow\nrun tallyo.follow\nnotifications\n",
     .out = {"\"Follow on: the Tallyo panel keeps to the end of the log\"", "\"Follow off\""},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},

    // ---- the panel's search box, buttons and checkbox ----
    {.name = "type a search",
     .argv = host(),
     .input = "open tallyo\ntype Search... alpha\nframes 1\ntree\n",
     .out = {kTerminalLog + kDash + "1/2 matches | 3 lines\"", "alpha one\" style=0 color=#ffd93dff"},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "a search that matches nothing",
     .argv = host(),
     .input = "open tallyo\ntype Search... zzz\nframes 1\ntree\n",
     .out = {kTerminalLog + kDash + "0/0 matches | 3 lines\""},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "the next match button",
     .argv = host(),
     .input = "open tallyo\ntype Search... alpha\nclick button:\xE2\x96\xB6\nframes 1\ntree\n",
     .out = {kTerminalLog + kDash + "2/2 matches | 3 lines\"", "alpha two\" style=0 color=#ffd93dff"},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "the previous match button wraps to the last",
     .argv = host(),
     .input = "open tallyo\ntype Search... alpha\nclick button:\xE2\x97\x80\nframes 1\ntree\n",
     .out = {kTerminalLog + kDash + "2/2 matches | 3 lines\""},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "a match button without a search",
     .argv = host(),
     .input = "open tallyo\nclick button:\xE2\x96\xB6\nnotifications\n",
     .out = {"No search to step through: type a text in the search box"},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "a match button when nothing matches",
     .argv = host(),
     .input = "open tallyo\ntype Search... zzz\nclick button:\xE2\x97\x80\nnotifications\n",
     .out = {"No line holds \\\"zzz\\\""},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "the follow checkbox",
     .argv = host(),
     .input = "open tallyo\ntoggle Follow\ntree\n",
     .out = {"checkbox #4 [x] \"Follow\"", kTerminalLog + kDash + "3 lines | FOLLOW\""},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
    {.name = "close the panel and open it again",
     .argv = host(),
     .input = "open tallyo\nclose 0\nopen tallyo\ntree\n",
     .out = {"ERROR beta\" style=0 color=#ff6b6bff", kTerminalLog + kDash + "3 lines\""},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},

    // ---- the saved state ----
    {.name = "a saved state handed back",
     .argv = host(),
     .input = "open tallyo\nload-state tallyo 1 {\"file\":\"$DIR/app.log\",\"search\":\"alpha\",\"follow\":true}\n"
              "tree\nsave-state tallyo 1\n",
     .out = {"text_input #1 \"alpha\"", "$DIR/app.log" + kDash + "1/2 matches | 3 lines | FOLLOW\"",
             "{\"file\":\"$DIR/app.log\",\"search\":\"alpha\",\"follow\":true}"},
     .env = kDataFolder,
     .prepare = with_file("app.log", kThreeLines)},
    {.name = "a saved state naming a file that is gone",
     .argv = host(),
     .input = "open tallyo\nload-state tallyo 1 {\"file\":\"$DIR/gone.log\",\"search\":\"\",\"follow\":false}\ntree\n",
     .out = {"\"Cannot read file: $DIR/gone.log (no such file)" + kDash + "still showing " + kTerminalLog + "\""},
     .env = kDataFolder,
     .prepare = with_file("kelvane/logs/kelvane.log", kThreeLines)},
};

class TallyoActions : public test_support::ActionTableTest {};

TEST_P(TallyoActions, AnswersWhereThePersonLooks) {
    run_row();
}

INSTANTIATE_TEST_SUITE_P(Rows, TallyoActions, ::testing::ValuesIn(test_support::by_address(kRows)),
                         test_support::row_name);

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
