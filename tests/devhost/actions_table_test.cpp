// Everything a person can do with the stand-in host itself, and what the
// terminal then shows: each option, each command at the prompt or in a
// script, and the profile's files, with the answer when it works and each
// way it can fail. Every row runs kelvane-devhost with its test plug-in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "devhost/services/pane_image.h"
#include "tests/support/action_table.h"
#include "tests/support/temp_dir.h"

namespace devhost_actions {
namespace {

using kelvane::test_support::ActionRow;

// The host's path comes from a macro the build defines. Every row's argv starts with it, including
// the row that passes nothing else and expects the host to stop at once with exit code 2.
const std::string kHost = KELVANE_DEVHOST_EXE;
// KELVANE_PLUGIN_DIR must be a string-literal macro, since it is joined to the file name by
// literal concatenation, which a variable would not allow.
const std::string kProbe = KELVANE_PLUGIN_DIR "/devhost_probe.so";
// The probe looks GL up at its first draw: the host makes its context only
// for the rows that draw.
const std::vector<std::string> kWithProbe = {kHost, "--gl-on-demand", "--plugin", kProbe};
// Panel rows put this line first because click, type, select, tree and canvas act on a shown
// panel. The rows that leave it out expect errors such as "no shown canvas". The key row opens the
// panel with Ctrl+Shift+P instead.
const std::string kOpen = "open devhost_probe\n";

// Builds argv as kWithProbe plus the row's extra words. For example, with_probe({"--fps", "0"})
// gives the host, --gl-on-demand, --plugin, the probe path, --fps and 0, so an option row still
// loads the probe and its failure comes from the option alone. An empty list gives kWithProbe
// itself. The one row that starts the host without --gl-on-demand is also the one that expects a
// GL warning at start, before its later draw fails.
std::vector<std::string> with_probe(std::vector<std::string> more) {
    std::vector<std::string> argv = kWithProbe;
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// Files are owner-only (0600) unless a caller passes a mode. Profile files need that: the
// configuration row that opens config.json to 0644 expects the whole file to be ignored.
void write_file(const std::string& path, const std::string& text, mode_t mode = 0600) {
    kelvane::test_support::write_row_file(path, text, mode);
}

// A profile folder, private as the host makes one, holding `files`.
std::function<void(const std::string&)> profile_with(std::vector<std::pair<std::string, std::string>> files) {
    // The list is copied into the returned lambda because the parameter ends with this call, while
    // the lambda runs later, once the row has its folder.
    return [files](const std::string& dir) {
        // An ASSERT inside the lambda returns from the lambda only, so a failed mkdir skips the
        // file writes and the test still reports the failure. 0700 keeps the folder private, as
        // the host makes one.
        ASSERT_EQ(::mkdir((dir + "/profile").c_str(), 0700), 0);
        // Each pair is written as a file named by its first part, directly inside the profile
        // folder, with the default 0600 mode.
        for (const auto& [name, text] : files) write_file(dir + "/profile/" + name, text);
    };
}

std::function<void(const std::string&)> script(const std::string& text) {
    return [text](const std::string& dir) { write_file(dir + "/script.txt", text, 0644); };
}

// "s3cret", as the vault file keeps a value, and a vault file holding it
// under the probe's names and under another plug-in's.
const std::string kSecretHex = "733363726574";
// The probe's entry and another plug-in's hold the same value, so the deletion rows can show that
// only the named namespace goes. The never lists check that neither the plain value nor kSecretHex
// shows in the host's output.
const std::string kTwoSecrets =
    R"({"entries":[{"namespace":"plugin/devhost_probe","key":"token","value_hex":"733363726574"},)"
    R"({"namespace":"plugin/other","key":"token","value_hex":"733363726574"}],"version":1})";

// Makes notes.txt, a file that is neither a library, a PNG nor a folder. Rows load it as a
// plug-in, read it as a picture, try to make a profile folder under it, and drop it on a panel,
// each expecting the answer that follows from that.
void a_picture_and_a_file(const std::string& dir) {
    write_file(dir + "/notes.txt", "some notes\n", 0644);
}

// Each row gives its argv, its standard input, the texts expected on standard output (out) and
// standard error (err), texts that must not appear (never), the exit code, environment variables,
// and hooks run before the host starts (prepare) and after it ends (after, given the ChildResult).
// $DIR is replaced by the row's own folder, the one handed to prepare and after. In these rows,
// bad options, an unreadable script or an unusable profile folder expect exit code 2, while a
// failed command or a plug-in that cannot load expects 1.
const ActionRow kRows[] = {
    // ---- the command line ----
    {.name = "ask for help", .argv = {kHost, "--help"}, .out = {"usage: kelvane-devhost --plugin PATH", "Commands:"}},
    {.name = "ask for the version", .argv = {kHost, "--version"}, .out = {"kelvane-devhost ", "(plug-in API "}},
    {.name = "start without a plug-in",
     .argv = {kHost},
     .err = {"no plug-in given (--plugin PATH)", "(try: kelvane-devhost --help)"},
     .exit_code = 2},
    {.name = "an unknown option",
     .argv = with_probe({"--bogus"}),
     .err = {"unknown option \"--bogus\""},
     .exit_code = 2},
    {.name = "an option without its value",
     .argv = {kHost, "--plugin"},
     .err = {"--plugin needs a value"},
     .exit_code = 2},
    {.name = "a plug-in that is not there",
     .argv = {kHost, "--plugin", "$DIR/none.so"},
     .err = {"cannot load $DIR/none.so:", "No such file or directory"},
     .exit_code = 1},
    {.name = "a plug-in that is no library",
     .argv = {kHost, "--plugin", "$DIR/notes.txt"},
     .err = {"cannot load $DIR/notes.txt:"},
     .exit_code = 1,
     .prepare = a_picture_and_a_file},
    {.name = "frames that are no number",
     .argv = with_probe({"--frames", "x"}),
     .err = {"--frames takes a whole number from 0 to 1000000, not \"x\""},
     .exit_code = 2},
    {.name = "a frame time out of range",
     .argv = with_probe({"--frame-time", "20"}),
     .err = {"--frame-time takes seconds from 0 to 10, not \"20\""},
     .exit_code = 2},
    {.name = "fps of zero",
     .argv = with_probe({"--fps", "0"}),
     .err = {"--fps takes a whole number of frames a second from 1 to 1000, not \"0\""},
     .exit_code = 2},
    {.name = "fps with realtime",
     .argv = with_probe({"--fps", "30", "--realtime"}),
     .err = {"--fps sets the frame time itself"},
     .exit_code = 2},
    {.name = "live with a script",
     .argv = with_probe({"--live", "--script", "$DIR/script.txt"}),
     .err = {"--live is for commands from standard input"},
     .exit_code = 2,
     .prepare = script("plugins\n")},
    {.name = "live frames",
     .argv = with_probe({"--live", "--fps", "100"}),
     .input = kOpen + "wait-log \"panel opened\" 30\n",
     .out = {"shown after"},
     .never = {"error:"}},
    {.name = "a capture source",
     .argv = with_probe({"--capture", "sine:440"}),
     .input = "dump\n",
     .out = {"source sine 440 Hz"}},
    {.name = "a capture source that is not known",
     .argv = with_probe({"--capture", "noise"}),
     .err = {"--capture: a capture source is silence or sine[:HZ[:AMPLITUDE]], not \"noise\""},
     .exit_code = 2},
    {.name = "echo each line",
     .argv = with_probe({"--echo"}),
     .input = "plugins\n",
     .out = {"> plugins\ndevhost_probe 1.0.0"}},
    {.name = "echo the log",
     .argv = with_probe({"--echo-log"}),
     .input = kOpen,
     .err = {"INFO [devhost_probe] panel opened"}},

    // ---- scripts ----
    {.name = "run a script",
     .argv = with_probe({"--script", "$DIR/script.txt"}),
     .out = {"label #4 \"pings: 1\""},
     .prepare = script("open devhost_probe\nclick button:Ping\ntree\n")},
    {.name = "a script that starts with a byte order mark",
     .argv = with_probe({"--script", "$DIR/script.txt"}),
     .out = {"label #4 \"pings: 0\""},
     .never = {"unknown command"},
     .prepare = script("\xEF\xBB\xBFopen devhost_probe\ntree\n")},
    {.name = "a script that is not there",
     .argv = with_probe({"--script", "$DIR/none.txt"}),
     .err = {"cannot read the script $DIR/none.txt: no such file"},
     .exit_code = 2},
    {.name = "a script that is a folder",
     .argv = with_probe({"--script", "$DIR"}),
     .err = {"cannot read the script $DIR: it is a folder"},
     .exit_code = 2},
    {.name = "a script that fails",
     .argv = with_probe({"--script", "$DIR/script.txt"}),
     .err = {"error: line 2: unknown command \"bogus\" (try: help)", "stopped at line 2"},
     .never = {"(no faults)"},
     .exit_code = 1,
     .prepare = script("plugins\nbogus\nfaults\n")},
    {.name = "a script that goes on past a failure",
     .argv = with_probe({"--script", "$DIR/script.txt", "--keep-going"}),
     .out = {"(no faults)"},
     .err = {"error: line 2: unknown command \"bogus\""},
     .exit_code = 1,
     .prepare = script("plugins\nbogus\nfaults\n")},
    {.name = "a line copied with its prompt",
     .argv = kWithProbe,
     .input = "devhost> plugins\n",
     .out = {"devhost_probe 1.0.0"}},
    {.name = "an unknown command",
     .argv = kWithProbe,
     .input = "bogus\n",
     .err = {"unknown command \"bogus\" (try: help)"},
     .exit_code = 1},
    {.name = "an unterminated quote",
     .argv = kWithProbe,
     .input = "echo \"a b\n",
     .err = {"unterminated quote"},
     .exit_code = 1},
    // The word echoed after quit is one no path of a checkout holds: the host
    // prints where it loaded the plug-in from.
    {.name = "quit",
     .argv = kWithProbe,
     .input = "quit\necho echoed-after-quit\n",
     .never = {"echoed-after-quit", "error:"}},

    // ---- the profile: configuration, vault and what is saved ----
    {.name = "configuration saved in the profile",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "run devhost_probe.write_config\nconfig devhost_probe\n",
     .out = {"{\"greeting\":\"hello\",\"pings\":0}"},
     .after =
         [](const std::string& dir, const kelvane::test_support::ChildResult&) {
             // write_config stores the greeting. config prints it compactly, as the out text
             // shows, while the saved file is pretty-printed with a space after each colon, so the
             // file is searched in that layout.
             EXPECT_NE(kelvane::test_support::read_file(dir + "/profile/config.json").find("\"greeting\": \"hello\""),
                       std::string::npos);
         }},
    {.name = "configuration read from the profile",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "config devhost_probe\n",
     .out = {"{\"warn_at_start\":\"configured\"}"},
     .err = {"WARN [devhost_probe] configured"},
     .prepare = profile_with({{"config.json", R"({"devhost_probe":{"warn_at_start":"configured"}})"}})},
    {.name = "configuration with one section that is not an object",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "config devhost_probe\nrun devhost_probe.write_config\n",
     .out = {"{\"warn_at_start\":\"configured\"}"},
     .err = {"section \"zephalo\" is a number, not an object: zephalo starts without its configuration, the other "
             "sections are used",
             "WARN [devhost_probe] configured"},
     .prepare = profile_with({{"config.json", R"({"zephalo":5,"devhost_probe":{"warn_at_start":"configured"}})"}}),
     .after =
         [](const std::string& dir, const kelvane::test_support::ChildResult&) {
             // The section nobody could use is kept as the person wrote it.
             const std::string saved = kelvane::test_support::read_file(dir + "/profile/config.json");
             // Both checks read the same saved file: zephalo's 5 sits beside the greeting that
             // write_config added, so the save rewrote the probe's section without dropping the
             // section it could not use.
             EXPECT_NE(saved.find("\"zephalo\": 5"), std::string::npos) << saved;
             EXPECT_NE(saved.find("\"greeting\": \"hello\""), std::string::npos) << saved;
         }},
    {.name = "configuration that is not JSON",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "config devhost_probe\n",
     .out = {"(no section)"},
     .err = {"configuration: $DIR/profile/config.json is not valid JSON"},
     .prepare = profile_with({{"config.json", "{\"devhost_probe\": {"}})},
    {.name = "effect types emptied and given back",
     .argv = with_probe({}),
     .input = "effect-types none\neffect-types default\n",
     .never = {"error:"}},
    {.name = "effect types with a word it does not know",
     .argv = with_probe({}),
     .input = "effect-types bogus\n",
     .err = {"error: effect-types takes none or default, not \"bogus\""},
     .exit_code = 1},
    {.name = "configuration that is not JSON says what follows and how to mend it",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .err = {"is not valid JSON: line 1, column 20: ",
             ": every plug-in starts with its defaults, and the file is left as it is, also at quit; to use it, make "
             "it one JSON object with a section per plug-in (for example {\"murmel\": {\"room\": \"lab\"}}), or "
             "move it away to start afresh"},
     .prepare = profile_with({{"config.json", "{\"devhost_probe\": {"}}),
     .after =
         [](const std::string& dir, const kelvane::test_support::ChildResult&) {
             // Equal byte for byte to what prepare wrote, so the unreadable file survived the run,
             // including the save at quit. Its 19 characters also explain the expected "column
             // 20": the parser ran out of input one past the last character.
             EXPECT_EQ(kelvane::test_support::read_file(dir + "/profile/config.json"), "{\"devhost_probe\": {");
         }},
    {.name = "configuration that is no object says what follows",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .err = {"config.json is not a JSON object: every plug-in starts with its defaults, and the file is left as it "
             "is, also at quit"},
     .prepare = profile_with({{"config.json", "[1, 2]"}})},
    {.name = "configuration open to others",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .err = {"every section in it is ignored and nothing will be saved to it; to use it: chmod 600"},
     .prepare =
         [](const std::string& dir) {
             // The profile_with helper builds the folder first, so its file starts owner-only like
             // the others, and only the mode change below differs.
             profile_with({{"config.json", "{}"}})(dir);
             // 0644 adds read access for group and others. The expected warning then says every
             // section is ignored and nothing will be saved, and gives chmod 600 as the way to use
             // the file again.
             ASSERT_EQ(::chmod((dir + "/profile/config.json").c_str(), 0644), 0);
         }},
    {.name = "a vault that is no vault file",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "run devhost_probe.store_secret\n",
     .err = {"vault: $DIR/profile/vault.json is not a vault file",
             "cannot save the vault (vault_set by devhost_probe)"},
     .prepare = profile_with({{"vault.json", "garbage"}})},
    {.name = "a vault kept in the profile",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "run devhost_probe.store_secret\nlog\n",
     .out = {"vault round trip ok"},
     .never = {"s3cret"},
     .after =
         [](const std::string& dir, const kelvane::test_support::ChildResult&) {
             // Only checks that the vault file has content after the run. The never list above
             // already keeps the plain value out of what the host printed.
             EXPECT_FALSE(kelvane::test_support::read_file(dir + "/profile/vault.json").empty());
         }},
    {.name = "remove a vault entry kept in the profile",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "vault-delete plugin/devhost_probe token\ndump\n",
     .out = {"removed the vault entry \"plugin/devhost_probe\" \"token\" from $DIR/profile/vault.json\n",
             "  entry \"plugin/other\" \"token\""},
     .never = {"s3cret", kSecretHex, "  entry \"plugin/devhost_probe\"", "error:"},
     .prepare = profile_with({{"vault.json", kTwoSecrets}}),
     .after =
         [](const std::string& dir, const kelvane::test_support::ChildResult&) {
             // Gone from the file, so the next start finds it gone; the other entry stays.
             const std::string kept = kelvane::test_support::read_file(dir + "/profile/vault.json");
             // The check looks for the namespaces rather than the hex value, because the remaining
             // entry holds the same value and its hex stays in the file.
             EXPECT_EQ(kept.find("plugin/devhost_probe"), std::string::npos) << kept;
             EXPECT_NE(kept.find("plugin/other"), std::string::npos) << kept;
         }},
    {.name = "remove a vault entry kept in memory",
     .argv = kWithProbe,
     .input = "run devhost_probe.store_secret\nvault-delete plugin/devhost_probe token\ndump\n",
     .out = {"removed the vault entry \"plugin/devhost_probe\" \"token\" from the vault kept in memory (it lasts "
             "until quit)\n"},
     .never = {"s3cret", "  entry \"plugin/devhost_probe\"", "error:"}},
    {.name = "remove a vault entry that is not there",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "vault-delete plugin/devhost_probe nothing\n",
     .err = {"error: the vault holds no entry \"plugin/devhost_probe\" \"nothing\"; nothing was removed (see: dump)\n"},
     .never = {"s3cret", kSecretHex},
     .exit_code = 1,
     .prepare = profile_with({{"vault.json", kTwoSecrets}}),
     .after =
         [](const std::string& dir, const kelvane::test_support::ChildResult&) {
             // Compared for equality, not presence: a delete that finds nothing must leave the
             // file as it was, not even rewritten in another layout.
             EXPECT_EQ(kelvane::test_support::read_file(dir + "/profile/vault.json"), kTwoSecrets);
         }},
    {.name = "remove a vault entry where the vault cannot be read",
     .argv = with_probe({"--profile", "$DIR/profile"}),
     .input = "vault-delete plugin/devhost_probe token\n",
     .err = {"error: cannot remove the vault entry \"plugin/devhost_probe\" \"token\": vault unavailable: "
             "$DIR/profile/vault.json is not a vault file\n"},
     .exit_code = 1,
     .prepare = profile_with({{"vault.json", "garbage"}})},
    {.name = "remove the host's own vault entry",
     .argv = kWithProbe,
     .input = "vault-delete kelvane kept_in_memory\n",
     .err = {"error: cannot remove the vault entry \"kelvane\" \"kept_in_memory\": this entry is the host's own"},
     .exit_code = 1},
    {.name = "remove a vault entry without its key",
     .argv = kWithProbe,
     .input = "vault-delete plugin/devhost_probe\n",
     .err = {"error: usage: vault-delete NAMESPACE KEY\n"},
     .exit_code = 1},
    {.name = "a profile folder that cannot be made",
     .argv = with_probe({"--profile", "$DIR/notes.txt/profile"}),
     .err = {"error: cannot use the profile folder: cannot create $DIR/notes.txt/profile"},
     .exit_code = 2,
     .prepare = a_picture_and_a_file},

    // ---- listings ----
    {.name = "help", .argv = kWithProbe, .input = "help\n", .out = {"run COMMAND-ID", "quit"}},
    {.name = "plugins", .argv = kWithProbe, .input = "plugins\n", .out = {"devhost_probe 1.0.0 [running]"}},
    {.name = "commands",
     .argv = kWithProbe,
     .input = "commands\n",
     .out = {"devhost_probe.open_panel [Ctrl+Shift+P]  Open the probe panel"}},
    {.name = "panels",
     .argv = kWithProbe,
     .input = kOpen + "panels\n",
     .out = {"panel 0 \"Probe\" devhost_probe pane 1 open"}},
    {.name = "log", .argv = kWithProbe, .input = "log\n", .out = {"INFO [devhost_probe] config: (none)"}},
    {.name = "faults", .argv = kWithProbe, .input = "faults\n", .out = {"(no faults)"}},
    {.name = "dump", .argv = kWithProbe, .input = "dump\n", .out = {"commands:", "configuration:", "vault:"}},
    {.name = "config of a plug-in without a section",
     .argv = kWithProbe,
     .input = "config devhost_probe\n",
     .out = {"(no section)"}},
    {.name = "config of a plug-in not loaded",
     .argv = kWithProbe,
     .input = "config nothere\n",
     .err = {"no plug-in named \"nothere\" (see: plugins)"},
     .exit_code = 1},

    // ---- panels, widgets and keys ----
    {.name = "open a panel",
     .argv = kWithProbe,
     .input = kOpen + "tree\n",
     .out = {"panel 0 \"Probe\"", "button #7 \"Ping\""}},
    {.name = "open the panel of a plug-in not loaded",
     .argv = kWithProbe,
     .input = "open nothere\n",
     .err = {"no plug-in named \"nothere\" (see: plugins)"},
     .exit_code = 1},
    {.name = "tree of a panel that is not there",
     .argv = kWithProbe,
     .input = kOpen + "tree 9\n",
     .err = {"no panel 9"},
     .exit_code = 1},
    {.name = "run a command",
     .argv = kWithProbe,
     .input = "run devhost_probe.notify\nnotifications\n",
     .out = {"info \"Probe\" \"Hello\""}},
    {.name = "run a command that is not there",
     .argv = kWithProbe,
     .input = "run nothere.cmd\n",
     .err = {"no command \"nothere.cmd\" (see: commands)"},
     .exit_code = 1},
    {.name = "press a command's key",
     .argv = kWithProbe,
     .input = "key Ctrl+Shift+P\npanels\n",
     .out = {"panel 0 \"Probe\""}},
    {.name = "press a key that cannot be read",
     .argv = kWithProbe,
     .input = "key Ctrl+Nope\n",
     .err = {"cannot read the key \"Ctrl+Nope\""},
     .exit_code = 1},
    {.name = "click", .argv = kWithProbe, .input = kOpen + "click button:Ping\ntree\n", .out = {"\"pings: 1\""}},
    {.name = "click what is not shown",
     .argv = kWithProbe,
     .input = kOpen + "click button:Nope\n",
     .err = {"no shown button \"Nope\""},
     .exit_code = 1},
    {.name = "type",
     .argv = kWithProbe,
     .input = kOpen + "type Name \"a b\"\ntree\n",
     .out = {"text_input #10 \"a b\""}},
    {.name = "type into a slider",
     .argv = kWithProbe,
     .input = kOpen + "type slider: x\n",
     .err = {"slider #9 cannot do that"},
     .exit_code = 1},
    {.name = "replace",
     .argv = kWithProbe,
     .input = kOpen + "type Name ab\nreplace text_input: xyz\ntree\n",
     .out = {"text_input #10 \"xyz\""}},
    {.name = "select", .argv = kWithProbe, .input = kOpen + "select dropdown: 2\ntree\n", .out = {"selected=2"}},
    {.name = "select past the end",
     .argv = kWithProbe,
     .input = kOpen + "select dropdown: 9\n",
     .err = {"dropdown #11 has no entry 9 (it has 3)"},
     .exit_code = 1},
    {.name = "activate", .argv = kWithProbe, .input = kOpen + "activate list: 1\nlog\n", .out = {"row activated: 1"}},
    {.name = "activate past the end",
     .argv = kWithProbe,
     .input = kOpen + "activate list: 7\n",
     .err = {"list #12 has no entry 7 (it has 3)"},
     .exit_code = 1},
    {.name = "toggle",
     .argv = kWithProbe,
     .input = kOpen + "toggle Enabled\ntree\n",
     .out = {"checkbox #8 [ ] \"Enabled\""}},
    {.name = "toggle a button",
     .argv = kWithProbe,
     .input = kOpen + "toggle button:Ping\n",
     .err = {"button #7 \"Ping\" cannot do that"},
     .exit_code = 1},
    {.name = "slide", .argv = kWithProbe, .input = kOpen + "slide slider: 7\ntree\n", .out = {"slider #9 value=7"}},
    {.name = "slide to no number",
     .argv = kWithProbe,
     .input = kOpen + "slide slider: abc\n",
     .err = {"VALUE must be a number, not \"abc\""},
     .exit_code = 1},
    {.name = "focus", .argv = kWithProbe, .input = kOpen + "focus Name\n", .never = {"error:"}},
    {.name = "focus what is not there",
     .argv = kWithProbe,
     .input = kOpen + "focus #999\n",
     .err = {"no widget #999"},
     .exit_code = 1},
    {.name = "close a panel", .argv = kWithProbe, .input = kOpen + "close 0\npanels\n", .out = {"pane 1 closed"}},
    {.name = "close a panel that is not open",
     .argv = kWithProbe,
     .input = "close 7\n",
     .err = {"no open panel 7"},
     .exit_code = 1},
    {.name = "open and close a dialog",
     .argv = kWithProbe,
     .input = "run devhost_probe.open_dialog\ntree dialog 0\nclose dialog 0\npanels\n",
     .out = {"dialog 0 \"Probe Settings\" 320x120", "dialog 0 \"Probe Settings\" devhost_probe closed"}},
    {.name = "close a dialog that is not open",
     .argv = kWithProbe,
     .input = "close dialog 3\n",
     .err = {"no open dialog 3"},
     .exit_code = 1},
    {.name = "drop a file",
     .argv = kWithProbe,
     .input = kOpen + "drop 0 $DIR/notes.txt\nlog\n",
     .out = {"dropped: $DIR/notes.txt"},
     .prepare = a_picture_and_a_file},
    {.name = "drop a folder the plug-in refuses",
     .argv = kWithProbe,
     .input = kOpen + "drop 0 $DIR\n",
     .err = {"logged: WARN [devhost_probe] cannot take a folder: $DIR"}},
    {.name = "drop on a panel that is not open",
     .argv = kWithProbe,
     .input = "drop 7 $DIR\n",
     .err = {"no open panel 7"},
     .exit_code = 1},
    {.name = "set and print the clipboard",
     .argv = kWithProbe,
     .input = "clipboard hello\nclipboard\n",
     .out = {"\"hello\""}},
    {.name = "print an empty clipboard", .argv = kWithProbe, .input = "clipboard\n", .out = {"(no clipboard text)"}},
    {.name = "fire an event",
     .argv = kWithProbe,
     .input = "event theme.changed dark\n",
     .out = {"event theme.changed reached 1 subscriber(s)"}},
    {.name = "fire an event without a name",
     .argv = kWithProbe,
     .input = "event\n",
     .err = {"usage: event NAME [PAYLOAD]"},
     .exit_code = 1},
    {.name = "addresses opened",
     .argv = kWithProbe,
     .input = "run devhost_probe.open_url\nurls\n",
     .out = {"https://example.invalid/probe"}},
    {.name = "tool windows", .argv = kWithProbe, .input = "windows\n", .out = {"(no tool windows)"}},
    {.name = "slide in a tool window that is not there",
     .argv = kWithProbe,
     .input = "window-slide 0 k 1\n",
     .err = {"no tool window 0"},
     .exit_code = 1},
    {.name = "close a tool window that is not there",
     .argv = kWithProbe,
     .input = "window-close 0\n",
     .err = {"no open tool window 0"},
     .exit_code = 1},

    // ---- saved panel state ----
    {.name = "save a state",
     .argv = kWithProbe,
     .input = kOpen + "save-state devhost_probe 1\n",
     .out = {"{\"pane\":1,\"pings\":0}"}},
    {.name = "save the state of a plug-in not loaded",
     .argv = kWithProbe,
     .input = "save-state nothere 1\n",
     .err = {"no plug-in named \"nothere\" (see: plugins)"},
     .exit_code = 1},
    {.name = "load a state",
     .argv = kWithProbe,
     .input = kOpen + "load-state devhost_probe 1 {\"pings\":4}\ntree\n",
     .out = {"\"pings: 4\""}},
    {.name = "load a state that is not JSON",
     .argv = kWithProbe,
     .input = kOpen + "load-state devhost_probe 1 {bad\n",
     .err = {"devhost_probe was not handed the state: it is not JSON (line 1, column 2"},
     .exit_code = 1},
    {.name = "load a damaged state as it is",
     .argv = kWithProbe,
     .input = kOpen + "load-state devhost_probe 1 --as-is {bad\n",
     .err = {"logged: WARN [devhost_probe] state not taken: {bad"}},
    {.name = "load the last state when none was saved",
     .argv = kWithProbe,
     .input = kOpen + "load-state devhost_probe 1\n",
     .err = {"nothing saved for devhost_probe pane 1"},
     .exit_code = 1},

    // ---- frames and waits ----
    {.name = "frames and their times",
     .argv = kWithProbe,
     .input = "frames 3\nframe-stats\n",
     .out = {" median ", " p99 "}},
    {.name = "frames without a number",
     .argv = kWithProbe,
     .input = "frames x\n",
     .err = {"N must be a whole number, not \"x\""},
     .exit_code = 1},
    {.name = "wait for a text", .argv = kWithProbe, .input = kOpen + "wait \"pings: 0\" 30\n", .out = {"shown after"}},
    {.name = "wait for a text that never comes",
     .argv = kWithProbe,
     .input = kOpen + "wait nowhere 0.1\n",
     .err = {"\"nowhere\" was not in a shown panel or dialog after 0.1 s"},
     .exit_code = 1},
    {.name = "wait for a log line",
     .argv = kWithProbe,
     .input = kOpen + "wait-log \"panel opened\" 30\n",
     .out = {"shown after"}},
    {.name = "wait for a text to go",
     .argv = kWithProbe,
     .input = kOpen + "wait-gone nowhere 30\n",
     .out = {"gone after"}},
    {.name = "wait without a text",
     .argv = kWithProbe,
     .input = "wait\n",
     .err = {"usage: wait TEXT [SECONDS]"},
     .exit_code = 1},
    {.name = "echo a marker", .argv = kWithProbe, .input = "echo MARK\n", .out = {"MARK"}},

    // ---- sound ----
    {.name = "play and save a stream",
     .argv = kWithProbe,
     .input = "run devhost_probe.tone\nframes 30\nstreams\nwav 1 $DIR/t.wav\n",
     .out = {"stream 1 devhost_probe 48000 Hz 2 ch playing", "saved 0.500 s of audio stream 1 to $DIR/t.wav"}},
    {.name = "save a stream that is not there",
     .argv = kWithProbe,
     .input = "wav 9 $DIR/t.wav\n",
     .err = {"no audio stream 9 (see: streams)"},
     .exit_code = 1},
    {.name = "no streams", .argv = kWithProbe, .input = "streams\n", .out = {"(no audio streams)"}},
    {.name = "set the capture source",
     .argv = kWithProbe,
     .input = "capture sine:440\ndump\n",
     .out = {"source sine 440 Hz"}},
    {.name = "a capture source not known",
     .argv = kWithProbe,
     .input = "capture noise\n",
     .err = {"a capture source is silence or sine[:HZ[:AMPLITUDE]], not \"noise\""},
     .exit_code = 1},

    // ---- canvases, panes and effects ----
    {.name = "save a canvas",
     .argv = kWithProbe,
     .input = kOpen + "canvas canvas: $DIR/c.png\n",
     .never = {"error:"},
     .after =
         [](const std::string& dir, const kelvane::test_support::ChildResult&) {
             // The context made for the draw: the probe's red square on its background.
             std::string error;
             // read_png returns an empty optional and fills error when the file cannot be read.
             // The ASSERT below stops the lambda before any pixel is read from a missing image.
             const std::optional<kelvane::devhost::CanvasImage> image =
                 kelvane::devhost::read_png(dir + "/c.png", &error);
             ASSERT_TRUE(image) << error;
             // The centre lies inside the probe's square and the corner on its background, so the
             // two samples check the square and the background separately.
             const auto centre = image->pixel(image->width / 2, image->height / 2);
             const auto corner = image->pixel(0, 0);
             // Ranges rather than exact values: channel 0 at least 250, channel 1 at most 5, and
             // the corner's channel 2 within 2 of 77. This lets small rounding in the draw or the
             // PNG encoding pass.
             EXPECT_GE(centre[0], 250);
             EXPECT_LE(centre[1], 5);
             EXPECT_NEAR(corner[2], 77, 2);
         }},
    {.name = "start where no GL context can be made",
     .argv = {kHost, "--plugin", kProbe},
     .input = kOpen + "canvas canvas: $DIR/c.png\n",
     .out = {"loaded devhost_probe"},
     .err = {"warning: GL: no EGL display", "error: no GL context: no EGL display"},
     .exit_code = 1,
     .env = {{"__EGL_VENDOR_LIBRARY_FILENAMES", "$DIR/no-vendor.json"}}},
    {.name = "draw a canvas where no GL context can be made",
     .argv = kWithProbe,
     .input = kOpen + "canvas canvas: $DIR/c.png\n",
     .out = {"loaded devhost_probe"},
     .err = {"error: no GL context: no EGL display"},
     .exit_code = 1,
     .env = {{"__EGL_VENDOR_LIBRARY_FILENAMES", "$DIR/no-vendor.json"}}},
    {.name = "save a canvas where no file can be made",
     .argv = kWithProbe,
     .input = kOpen + "canvas canvas: $DIR/none/c.png\n",
     .err = {"cannot write $DIR/none/c.png"},
     .exit_code = 1},
    {.name = "save a canvas that is not shown",
     .argv = kWithProbe,
     .input = "canvas canvas: $DIR/c.png\n",
     .err = {"no shown canvas"},
     .exit_code = 1},
    {.name = "add and save a pane",
     .argv = kWithProbe,
     .input = "pane-add 80 60\neffects\npane 1 $DIR/p.png\n",
     .out = {"pane 1 80x60", "pane 1 terminal 80x60"},
     .never = {"error:"}},
    {.name = "add a pane of no size",
     .argv = kWithProbe,
     .input = "pane-add 0 0\n",
     .err = {"the pane must be 1 to 8192 pixels each way"},
     .exit_code = 1},
    {.name = "show a picture that cannot be read on a pane",
     .argv = kWithProbe,
     .input = "pane-add 80 60\npane-picture 1 0 $DIR/notes.txt\n",
     .err = {"cannot read $DIR/notes.txt as PNG"},
     .exit_code = 1,
     .prepare = a_picture_and_a_file},
    {.name = "focus and close a pane",
     .argv = kWithProbe,
     .input = "pane-add 80 60\npane-focus 1\npane-close 1\neffects\n",
     .never = {"error:"}},
    {.name = "focus a pane that is not there",
     .argv = kWithProbe,
     .input = "pane-focus 9\n",
     .err = {"no open pane 9"},
     .exit_code = 1},
    {.name = "close a pane that is not there",
     .argv = kWithProbe,
     .input = "pane-close 9\n",
     .err = {"no open pane 9"},
     .exit_code = 1},
    {.name = "fix the effects' time",
     .argv = kWithProbe,
     .input = "pane-time 2.5\npane-time clock\n",
     .never = {"error:"}},
    {.name = "fix the effects' time to no number",
     .argv = kWithProbe,
     .input = "pane-time x\n",
     .err = {"SECONDS must be a number or \"clock\", not \"x\""},
     .exit_code = 1},
    {.name = "save a pane that is not there",
     .argv = kWithProbe,
     .input = "pane 9 $DIR/p.png\n",
     .err = {"no open terminal pane 9"},
     .exit_code = 1},
    {.name = "attach an effect that is not there",
     .argv = kWithProbe,
     .input = "pane-add 80 60\nattach crt 1 content\n",
     .err = {"no effect \"crt\" (see: effects)"},
     .exit_code = 1},
    {.name = "detach an effect that is not there",
     .argv = kWithProbe,
     .input = "detach crt 1 content\n",
     .err = {"no effect \"crt\" (see: effects)"},
     .exit_code = 1},
    {.name = "replace the GL context",
     .argv = kWithProbe,
     .input = kOpen + "reset-context\nlog\n",
     .out = {"context reset"}},
};

// An empty subclass, so that TEST_P has a fixture name of its own; the row handling lives in
// ActionTableTest.
class DevhostActions : public kelvane::test_support::ActionTableTest {};

TEST_P(DevhostActions, AnswersWhereThePersonLooks) {
    // The whole check is in run_row; this body only runs it once for each row's parameter.
    run_row();
}

// by_address(kRows) supplies one parameter per row, and row_name is the name generator gtest calls
// for each one, so each instantiated test carries its row's name rather than an index.
INSTANTIATE_TEST_SUITE_P(Rows, DevhostActions, testing::ValuesIn(kelvane::test_support::by_address(kRows)),
                         kelvane::test_support::row_name);

}  // namespace
}  // namespace devhost_actions
