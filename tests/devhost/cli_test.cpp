// The kelvane-devhost command line: argument and command parsing, and the
// program run as a real child process.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "devhost/cli/cli_args.h"
#include "devhost/cli/cli_commands.h"
#include "devhost/cli/cli_session.h"
#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "devhost/user/user_actions.h"
#include "tests/devhost/cli_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

// posix_spawn takes the environment explicitly; run_on_terminal and TerminalRun pass this
// process's own, so the child sees the same variables as the test.
extern char** environ;

namespace kelvane::devhost::testing {
namespace {

using kelvane::test_support::ChildResult;
using kelvane::test_support::make_temp_dir;
using kelvane::test_support::read_file;
using kelvane::test_support::remove_tree;

using ::testing::HasSubstr;
using ::testing::Not;

// Each row goes through parse_cli_args. A row with a null error must come back with options set.
// Any other row must come back without options and with an error containing that text. The checks
// after the loop read the values that an accepted parse fills in.
TEST(CliArgs, ReadsOptionsAndRejectsNonsense) {
    struct Case {
        std::vector<std::string> args;
        // HasSubstr compares this text, so the real message may carry more around it.
        const char* error;  // null: accepted
    };
    // The rows show the parser's rules. --plugin may repeat, and both "--plugin=x" and "--plugin
    // x" are read. An empty value after '=' counts as no value. A word with no leading dashes is
    // an unknown option. --fps conflicts with --realtime and --frame-time in either order.
    const Case cases[] = {
        {{"--plugin", "a.so"}, nullptr},
        {{"--plugin=a.so", "--plugin", "b.so", "--frames", "0", "--frame-time=0.5"}, nullptr},
        {{"--help"}, nullptr},
        {{}, "no plug-in given"},
        {{"--plugin"}, "--plugin needs a value"},
        {{"--plugin="}, "--plugin needs a value"},
        {{"--plugin", "a.so", "--frames", "-1"}, "--frames takes a whole number"},
        {{"--plugin", "a.so", "--frames", "1x"}, "--frames takes a whole number"},
        {{"--plugin", "a.so", "--frame-time", "nan"}, "--frame-time takes seconds"},
        {{"--plugin", "a.so", "--bogus"}, "unknown option \"--bogus\""},
        {{"--plugin", "a.so", "stray"}, "unknown option \"stray\""},
        {{"--plugin", "a.so", "--fps", "0"}, "--fps takes a whole number"},
        {{"--plugin", "a.so", "--fps", "30", "--realtime"}, "--fps sets the frame time itself"},
        {{"--plugin", "a.so", "--frame-time", "0.1", "--fps=30"}, "--fps sets the frame time itself"},
    };
    // Every row is checked even after one fails, because EXPECT does not stop the loop.
    for (const Case& c : cases) {
        CliArgs r = parse_cli_args(c.args);
        if (!c.error) {
            // The parser's own error is streamed, so an accepted row that was refused shows why.
            EXPECT_TRUE(r.options) << r.error;
        } else {
            EXPECT_FALSE(r.options);
            EXPECT_THAT(r.error, HasSubstr(c.error));
        }
    }
    // Both spellings of --plugin are mixed here to check that the values gather in the order
    // given.
    CliArgs full = parse_cli_args({"--plugin=a.so", "--plugin", "b.so", "--frames", "7", "--frame-time", "0.25"});
    ASSERT_TRUE(full.options);
    // The two plug-ins stay in command-line order: "a.so" from the '=' form, then "b.so".
    EXPECT_EQ(full.options->plugins, (std::vector<std::string>{"a.so", "b.so"}));
    EXPECT_EQ(full.options->frames, 7);
    EXPECT_DOUBLE_EQ(full.options->timing.seconds, 0.25);
    // A fixed --frame-time leaves realtime off.
    EXPECT_FALSE(full.options->timing.realtime);
    // --realtime is a flag on timing, not a time. This parse is expected to be accepted, so
    // options is read directly.
    EXPECT_TRUE(parse_cli_args({"--plugin", "a.so", "--realtime"}).options->timing.realtime);
    // gl_on_demand is off unless --gl-on-demand is given.
    EXPECT_FALSE(full.options->gl_on_demand);
    EXPECT_TRUE(parse_cli_args({"--plugin", "a.so", "--gl-on-demand"}).options->gl_on_demand);
    // --fps sets the frame time from the rate.
    CliArgs paced = parse_cli_args({"--plugin", "a.so", "--fps", "50"});
    ASSERT_TRUE(paced.options);
    EXPECT_DOUBLE_EQ(paced.options->timing.fps, 50);
    // The rate gives the frame time as 1/50 = 0.02 s.
    EXPECT_DOUBLE_EQ(paced.options->timing.seconds, 0.02);
}

// Each row is one input line for parse_command_line. The row gives the verb and words it should
// yield, or the exact error. An empty error string means the line parsed.
TEST(CliCommands, SplitsWordsAndChecksArgumentCounts) {
    struct Case {
        const char* line;
        const char* verb;  // null: no command
        std::vector<std::string> args;
        const char* error;  // null: no error
    };
    // The rows show the tokenizer's rules. A quoted part joins the bare text around it, so a"b c"d
    // becomes "ab cd". A backslash escape inside quotes gives a newline. "exit" comes back as
    // "quit". A '#' followed by blank space, or a whole-line '#', starts a comment. A '#' at the
    // end of the line, before digits, or inside a word is an argument. A leading "devhost>" is
    // dropped only when blank space or the line's end follows it. load-state keeps the rest of its
    // line as one argument, without the trailing blanks or comment.
    const Case cases[] = {
        {"click Ping", "click", {"Ping"}, nullptr},
        {"  type   \"Name\"  \"two words\\n\"", "type", {"Name", "two words\n"}, nullptr},
        {"type a\"b c\"d x", "type", {"ab cd", "x"}, nullptr},
        {"", nullptr, {}, nullptr},
        {"   # a comment", nullptr, {}, nullptr},
        {"exit", "quit", {}, nullptr},
        {"click", nullptr, {}, "usage: click TARGET"},
        {"click a b", nullptr, {}, "usage: click TARGET"},
        {"frobnicate", nullptr, {}, "unknown command \"frobnicate\" (try: help)"},
        {"type x \"open", nullptr, {}, "unterminated quote"},
        {"type x \"trailing\\", nullptr, {}, "unterminated quote"},
        {"drop 0 a b c", "drop", {"0", "a", "b", "c"}, nullptr},
        {"streams", "streams", {}, nullptr},
        {"wav 1 out.wav", "wav", {"1", "out.wav"}, nullptr},
        {"wav 1", nullptr, {}, "usage: wav STREAM FILE.wav"},
        {"tree   # every panel", "tree", {}, nullptr},
        {"tree\t#\tevery panel", "tree", {}, nullptr},
        {"replace text_area: \"a # b\" # the text keeps its hash", "replace", {"text_area:", "a # b"}, nullptr},
        {"click #12 # a handle", "click", {"#12"}, nullptr},
        {"click #", "click", {"#"}, nullptr},
        {"type x a#b", "type", {"x", "a#b"}, nullptr},
        {"click # nothing left", nullptr, {}, "usage: click TARGET"},
        // A line copied with the host's prompt runs as the command after it.
        {"devhost> click Ping", "click", {"Ping"}, nullptr},
        {"  devhost>\ttree 0", "tree", {"0"}, nullptr},
        {"devhost>", nullptr, {}, nullptr},
        {"devhost> # a comment", nullptr, {}, nullptr},
        {"devhost> frobnicate", nullptr, {}, "unknown command \"frobnicate\" (try: help)"},
        {"devhost>tree", nullptr, {}, "unknown command \"devhost>tree\" (try: help)"},
        {"click devhost>", "click", {"devhost>"}, nullptr},
        // load-state's JSON is the rest of the line as written: what save-state printed, pasted.
        {"load-state zephalo 1 {\"num_bars\":16}", "load-state", {"zephalo", "1", "{\"num_bars\":16}"}, nullptr},
        {"devhost> load-state p 1 {\"a\": \"b  c\", \"d\": [1, 2]}  ",
         "load-state",
         {"p", "1", "{\"a\": \"b  c\", \"d\": [1, 2]}"},
         nullptr},
        {"load-state p 1 {\"t\":\"a # b\"} # restore", "load-state", {"p", "1", "{\"t\":\"a # b\"}"}, nullptr},
        {"load-state p 1 \"{\\\"a\\\": 1}\"", "load-state", {"p", "1", "{\"a\": 1}"}, nullptr},
        {"load-state p 1   # the last one saved", "load-state", {"p", "1"}, nullptr},
        {"load-state p", nullptr, {}, "usage: load-state PLUGIN PANE [JSON | --as-is TEXT]"},
        // After --as-is the rest of the line is the text as written, whatever it is.
        {"load-state p 1 --as-is {\"a\": 1,  broken # kept",
         "load-state",
         {"p", "1", "--as-is", "{\"a\": 1,  broken"},
         nullptr},
        {"load-state p 1 --as-is \" padded\\n\"", "load-state", {"p", "1", "--as-is", " padded\n"}, nullptr},
        {"load-state p 1 --as-is --as-is", "load-state", {"p", "1", "--as-is", "--as-is"}, nullptr},
        {"load-state p 1 \"--as-is\"", "load-state", {"p", "1", "--as-is"}, nullptr},
        {"load-state p 1 --as-is", nullptr, {}, "usage: load-state PLUGIN PANE [JSON | --as-is TEXT]"},
        {"vault-delete peer-security device_seed", "vault-delete", {"peer-security", "device_seed"}, nullptr},
        {"vault-delete peer-security", nullptr, {}, "usage: vault-delete NAMESPACE KEY"},
    };
    // A row with a null verb expects no command. This covers blank and comment lines as well as
    // errors.
    for (const Case& c : cases) {
        ParsedLine p = parse_command_line(c.line);
        // p.error is compared as a string, so "no error" has to be the empty string, not a null
        // pointer.
        EXPECT_EQ(p.error, c.error ? c.error : "") << c.line;
        // ASSERT ends the test on a mismatch, so the lines below never read from an empty command.
        ASSERT_EQ(p.command.has_value(), c.verb != nullptr) << c.line;
        if (c.verb) {
            EXPECT_EQ(p.command->verb, c.verb);
            EXPECT_EQ(p.command->args, c.args) << c.line;
        }
    }
}

// A plug-in that opens its panel at start and has no create_panel entry.
int32_t init_with_own_panel(KelvaneHost* h) {
    // The panel is made during init, with the arguments as given. The id it returns is used to
    // give the panel its content.
    const int32_t panel = h->table->create_widget_panel(h, "right", 0.4f, "Own");
    // A label as the panel's root gives the panel something to list.
    h->table->set_panel_root(h, panel, h->table->create_label(h, "own panel", 0));
    // Zero is taken as a started plug-in. The probe made to fail init later reports "init returned
    // -1".
    return 0;
}
// This plug-in starts fine but never makes a panel, so `open bare` has nothing to point to.
int32_t init_without_panel(KelvaneHost*) {
    return 0;
}
// Only init is set. Every other entry is null, so neither plug-in has a create_panel entry and
// `open` cannot make a panel for it.
const PluginDescriptor kOwnPanel = {init_with_own_panel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const PluginDescriptor kNoPanel = {init_without_panel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// `open` on a plug-in without create_panel points to a panel it already has, or fails when there
// is none. These failures are counted as command errors and do not become host faults.
TEST(CliSession, OpenSaysWhatAPlugInWithoutCreatePanelHasOpen) {
    HostOptions options;
    // No GL context, so the host runs without a display.
    options.gl = false;
    options.echo_faults = false;
    // This host runs in-process, not as a child, so the session's output can be read from string
    // streams.
    Host host(service_catalogue(), options);
    PluginOptions own, none;
    own.name = "own";
    none.name = "bare";
    // add returns null when the roster refuses the plug-in. Both must be present before `open` can
    // name them.
    ASSERT_NE(host.roster().add(&kOwnPanel, own), nullptr);
    ASSERT_NE(host.roster().add(&kNoPanel, none), nullptr);
    std::ostringstream out, err;
    // The session writes normal output to `out` and errors to `err`, which lets each stream be
    // compared exactly.
    CliSession session(host, FrameTiming{}, out, err);
    session.execute(CliCommand{"open", {"own"}, false});
    // The answer names the open panel by its index, here 0, the only one.
    EXPECT_EQ(out.str(), "own opens its panels itself (it has no create_panel entry); open: panel 0 (see: panels)\n");
    EXPECT_EQ(err.str(), "");
    // With panel 0 closed, "own" now has nothing open.
    ASSERT_TRUE(UserActions(host).close_panel(0));
    session.execute(CliCommand{"open", {"own"}, false});
    session.execute(CliCommand{"open", {"bare"}, false});
    // Each failed `open` gives one line, starting "error: ", in the order the commands ran.
    EXPECT_EQ(err.str(),
              "error: own opens its panels itself (it has no create_panel entry) and has none open (see: commands)\n"
              "error: bare opens its panels itself (it has no create_panel entry) and has none open (see: commands)\n");
    // errors() counts the failed commands: the two just shown.
    EXPECT_EQ(session.errors(), 2);
    // A command that fails does not count as a host fault.
    EXPECT_EQ(host.faults().count(), 0u);
}

// vault-delete names what it removed and where from, never a value; a
// removal from the profile's file holds for the next start.
TEST(CliSession, VaultDeleteSaysWhatItRemovedAndTheNextStartFindsItGone) {
    // The folder is removed at the end by hand, since this plain TEST has no TearDown.
    const std::string dir = make_temp_dir();
    HostOptions options;
    options.gl = false;
    options.echo_faults = false;
    // With a profile folder, the vault lives in vault.json inside it, as the messages below show.
    options.profile_dir = dir + "/profile";
    {
        // Each host lives in its own block. It is destroyed before the next one opens the same
        // profile and reads what it left.
        Host host(service_catalogue(), options);
        // A code of 1 is the answer for a stored entry, as the asserts require.
        ASSERT_EQ(host.service<Vault>().set("plugin/x", "token", "s3cret").code, 1);
        // The second entry stays in place to show that a removal touches only the named key.
        ASSERT_EQ(host.service<Vault>().set("plugin/y", "token", "s3cret").code, 1);
        std::ostringstream out, err;
        CliSession session(host, FrameTiming{}, out, err);
        // The same removal is run twice. The second finds nothing, and the third names the host's
        // own entry. That makes two errors and one success.
        session.execute(CliCommand{"vault-delete", {"plugin/x", "token"}, false});
        session.execute(CliCommand{"vault-delete", {"plugin/x", "token"}, false});
        session.execute(CliCommand{"vault-delete", {"kelvane", "kept_in_memory"}, false});
        // The message names the namespace, the key and the file, but never the stored value.
        EXPECT_EQ(out.str(), "removed the vault entry \"plugin/x\" \"token\" from " + dir + "/profile/vault.json\n");
        EXPECT_EQ(err.str(),
                  "error: the vault holds no entry \"plugin/x\" \"token\"; nothing was removed (see: dump)\n"
                  "error: cannot remove the vault entry \"kelvane\" \"kept_in_memory\": this entry is the host's "
                  "own: it says how the vault is kept\n");
        EXPECT_EQ(session.errors(), 2);
    }
    {
        // A fresh host on the same profile reads vault.json again, so this shows what the first
        // host wrote to disk.
        Host again(service_catalogue(), options);
        EXPECT_FALSE(again.service<Vault>().peek("plugin/x", "token"));
        EXPECT_EQ(again.service<Vault>().peek("plugin/y", "token"), "s3cret");
        // A file that can no longer be written keeps the entry, and says why.
        remove_tree(options.profile_dir);
        std::ostringstream out, err;
        CliSession session(again, FrameTiming{}, out, err);
        session.execute(CliCommand{"vault-delete", {"plugin/y", "token"}, false});
        // Nothing is reported as removed.
        EXPECT_EQ(out.str(), "");
        EXPECT_THAT(err.str(), HasSubstr("error: cannot remove the vault entry \"plugin/y\" \"token\": "));
        // The error names the folder it could not write to.
        EXPECT_THAT(err.str(), HasSubstr(options.profile_dir));
        // A failed write leaves the entry in memory as well, so the vault and its file still
        // agree.
        EXPECT_EQ(again.service<Vault>().peek("plugin/y", "token"), "s3cret");
    }
    // With no profile folder, the vault is kept in memory only, and the message says so.
    options.profile_dir.clear();
    {
        Host host(service_catalogue(), options);
        ASSERT_EQ(host.service<Vault>().set("plugin/x", "token", "s3cret").code, 1);
        std::ostringstream out, err;
        CliSession session(host, FrameTiming{}, out, err);
        session.execute(CliCommand{"vault-delete", {"plugin/x", "token"}, false});
        EXPECT_EQ(out.str(),
                  "removed the vault entry \"plugin/x\" \"token\" from the vault kept in memory (it lasts until "
                  "quit)\n");
        EXPECT_EQ(err.str(), "");
        EXPECT_FALSE(host.service<Vault>().peek("plugin/x", "token"));
    }
    remove_tree(dir);
}

TEST_F(CliProcessTest, ScriptOpensThePanelPrintsTheTreeAndSavesTheCanvas) {
    // The same path is written twice. The first canvas line fails, so only the #13 write makes the
    // file.
    std::string png = dir_ + "/canvas.png";
    std::ofstream(dir_ + "/demo.txt") << "# open and look\n"
                                         "open devhost_probe\n"
                                         "tree 0\n"
                                         "click Ping\n"
                                         "select dropdown:green 1\n"
                                         "select #11 2\n"
                                         "slide slider: 8\n"
                                         "canvas canvas:64x48 " +
                                             png +
                                             "\n"
                                             "canvas #13 " +
                                             png +
                                             "\n"
                                             "log\n"
                                             "quit\n"
                                             "run devhost_probe.notify\n";
    // --keep-going runs every script line even after one has failed.
    ChildResult r = run({"--plugin", kProbe, "--script", dir_ + "/demo.txt", "--keep-going"});
    EXPECT_EQ(r.exit_code, 1) << r.err;  // the two bad targets are errors
    EXPECT_THAT(r.out, HasSubstr("loaded devhost_probe 1.0.0"));
    // Each script line is shown after "> " before its output.
    EXPECT_THAT(r.out, HasSubstr("> open devhost_probe"));
    // The panel opened by `open` is panel 0, which `tree 0` lists.
    EXPECT_THAT(r.out, HasSubstr("panel 0 \"Probe\" placement=right"));
    EXPECT_THAT(r.out, HasSubstr("button #7 \"Ping\" style=0 on: click"));
    // The canvas is saved at its own size, 64x48.
    EXPECT_THAT(r.out, HasSubstr("saved 64x48 canvas #13 to " + png));
    EXPECT_THAT(r.out, HasSubstr("INFO [devhost_probe] ping 1"));
    EXPECT_THAT(r.out, HasSubstr("INFO [devhost_probe] colour: 2"));
    EXPECT_THAT(r.out, HasSubstr("INFO [devhost_probe] level: 8"));
    // Errors go to standard error with the script line they came from.
    EXPECT_THAT(r.err, HasSubstr("error: line 5: no shown dropdown \"green\"\n"));
    EXPECT_THAT(r.err, HasSubstr("error: line 8: no shown canvas \"64x48\"\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("> run devhost_probe.notify")));  // nothing runs after quit
    // The saved file must exist and have content.
    struct stat st {};
    EXPECT_EQ(::stat(png.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
}

TEST_F(CliProcessTest, BadInputGivesClearMessagesAndNeverACrash) {
    struct Line {
        const char* command;
        const char* error;  // null: the command works
    };
    // Each row is one line of standard input. A non-null error is the exact text after "error: ".
    // Control bytes in the input come back escaped, so the echoed error cannot drive the terminal.
    const Line lines[] = {
        {"frobnicate", "unknown command \"frobnicate\" (try: help)"},
        {"click", "usage: click TARGET"},
        {"open devhost_probe", nullptr},
        {"click Nothing", "no shown widget \"Nothing\""},
        {"click #999999", "no widget #999999"},
        {"click #", "no shown widget \"#\""},
        {"select #12 abc", "INDEX must be a whole number, not \"abc\""},
        {"select #12 99", "list #12 has no entry 99 (it has 3)"},
        {"slide #9 lots", "VALUE must be a number, not \"lots\""},
        {"slide #9 1e40", "VALUE 1e40 is out of range"},
        {"type x \"open", "unterminated quote"},
        {"run nope.nothing", "no command \"nope.nothing\" (see: commands)"},
        {"open nobody", "no plug-in named \"nobody\" (see: plugins)"},
        {"tree 42", "no panel 42"},
        {"tree dialog", "usage: tree dialog ID"},
        {"close 7", "no open panel 7"},
        {"canvas #7 /nonexistent/dir/x.png", "widget 7 is not a canvas"},
        {"canvas #13 /nonexistent/dir/x.png", "cannot write /nonexistent/dir/x.png: No such file or directory"},
        {"canvas #13 /", "cannot write /: Is a directory"},
        {"click #\x1b[2J\x07", "no widget #\\x1b[2J\\x07"},  // input echoed with its control bytes escaped
        {"tree \x1b]0;x", "PANEL must be a whole number, not \"\\x1b]0;x\""},
        {"frob\x1bnicate", "unknown command \"frob\\x1bnicate\" (try: help)"},
        {"load-state devhost_probe 1", "nothing saved for devhost_probe pane 1"},
        {"key Ctrl+Nope", "cannot read the key \"Ctrl+Nope\""},
        {"frames -3", "N must be from 0 to 1000000"},
        {"drop 5 /", "no open panel 5"},  // a folder every machine has
        {"toggle #7", "button #7 \"Ping\" cannot do that"},
        {"click Ping", nullptr},
    };
    // The whole input is built first and sent at once. errors counts the rows that must fail.
    std::string input;
    int errors = 0;
    for (const Line& l : lines) {
        input += std::string(l.command) + "\n";
        errors += l.error ? 1 : 0;
    }
    // Standard input here is a pipe, not a terminal.
    ChildResult r = run({"--plugin", kProbe}, input);
    // A zero signal means the program ended by itself, not by a crash.
    EXPECT_EQ(r.signal, 0);
    // Exit code 1 follows from at least one failed command.
    EXPECT_EQ(r.exit_code, 1) << r.err;
    for (const Line& l : lines) {
        if (l.error) {
            // The trailing newline checks that the message ends where the table says.
            EXPECT_THAT(r.err, HasSubstr(std::string("error: ") + l.error + "\n")) << l.command;
        }
    }
    size_t error_lines = 0;
    // Every "error: " in standard error is counted. The text cannot overlap itself, so stepping
    // one byte past each match counts each only once.
    for (size_t at = 0; (at = r.err.find("error: ", at)) != std::string::npos; ++at) ++error_lines;
    // Exactly one error line per failing row: no stray diagnostics, no duplicates.
    EXPECT_EQ(error_lines, static_cast<size_t>(errors));  // one line per failed command, no more
    EXPECT_THAT(r.out, Not(HasSubstr("devhost>")));       // no prompt when the input is not a terminal
}

// Each run checks a separate start-up path: --help exits 0, a bad command line or unreadable
// script exits 2, and a plug-in that fails to load exits 1.
TEST_F(CliProcessTest, HelpAndArgumentErrors) {
    ChildResult help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // --help prints to standard output.
    EXPECT_THAT(help.out, HasSubstr("usage: kelvane-devhost --plugin PATH"));
    EXPECT_THAT(help.out, HasSubstr("canvas TARGET FILE.png"));
    EXPECT_THAT(help.out, HasSubstr("KIND is one of: row, column, "));
    EXPECT_THAT(help.out, HasSubstr("header_footer."));
    EXPECT_THAT(help.out, HasSubstr("PANE (for save-state) are listed by `panels`"));
    EXPECT_THAT(help.out, HasSubstr("  load-state PLUGIN PANE [JSON | --as-is TEXT]\n"));
    EXPECT_THAT(help.out, HasSubstr("After --as-is any text is handed over\nexactly as written"));
    // The example runs what scripts/demo.sh builds, where it builds it.
    EXPECT_THAT(help.out,
                HasSubstr("  build/release/devhost/kelvane-devhost --plugin build/release/plugins/devhost_probe.so\n"));
    // The help's example path must match the build folder that the demo and configure scripts in
    // the source tree use, so the two can't drift apart.
    std::string demo = read_file(KELVANE_SOURCE_DIR "/scripts/demo.sh");
    EXPECT_THAT(demo, HasSubstr("build=build/release\n"));
    // The demo builds the whole optimised tree, the probe plug-in with it.
    EXPECT_THAT(demo, HasSubstr("\n  build_release_tree\n"));
    std::string configure = read_file(KELVANE_SOURCE_DIR "/scripts/configure.sh");
    // configure.sh must use the same release folder that demo.sh builds in.
    EXPECT_THAT(configure, HasSubstr("release_tree=build/release\n"));
    EXPECT_THAT(demo, HasSubstr("devhost=\"$root/$build/devhost/kelvane-devhost\"\n"));
    EXPECT_THAT(demo, HasSubstr("\"$devhost\" --plugin \"$root/$build/plugins/devhost_probe.so\""));
    // No arguments at all is a command-line error: exit 2.
    ChildResult none = run({});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_THAT(none.err, HasSubstr("no plug-in given"));
    // The command line is valid here, so failing to load the plug-in ends with 1, not 2.
    ChildResult missing = run({"--plugin", dir_ + "/missing.so"}, "quit\n");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_THAT(missing.err, HasSubstr("cannot load"));
    ChildResult no_script = run({"--plugin", kProbe, "--script", dir_ + "/none.txt"});
    EXPECT_EQ(no_script.exit_code, 2);
    EXPECT_THAT(no_script.err, HasSubstr("cannot read the script"));
    // A folder given as the script is named as such, not reported as missing.
    ChildResult folder_script = run({"--plugin", kProbe, "--script", dir_});
    EXPECT_EQ(folder_script.exit_code, 2);
    EXPECT_THAT(folder_script.err, HasSubstr("cannot read the script " + dir_ + ": it is a folder"));
}

// The program as a tool: what it says and how it ends, one run per row.
TEST_F(CliProcessTest, ToolBehaviour) {
    // A plain file, so a profile path beneath it fails with "Not a directory". The broken profiles
    // next have a folder where config.json or vault.json should be.
    std::ofstream(dir_ + "/a-file") << "not a folder";
    // Profiles whose configuration or vault file cannot be read: every write to it fails.
    for (const char* broken : {"/broken-config", "/broken-vault"}) {
        ::mkdir((dir_ + broken).c_str(), 0700);
        ::mkdir((dir_ + broken + (broken[8] == 'c' ? "/config.json" : "/vault.json")).c_str(), 0700);
    }
    const std::string failing_script = "open devhost_probe\nclick Ping\nclick Nothing\nclick Ping\nlog\n";
    // One row per run. out and err list texts that must appear in those streams. not_out lists
    // texts that must appear in neither.
    struct Run {
        const char* name;
        std::vector<std::string> args;  // after --plugin PROBE, unless the first is --version
        std::string input;              // standard input, or the script with --script
        int exit_code;
        std::vector<std::string> out, err, not_out;
    };
    // "DIR" and "SCRIPT" in a row are placeholders that the loop below fills in.
    const Run runs[] = {
        {"version", {"--version"}, "", 0, {"kelvane-devhost 0.1.0 (plug-in API 16)\n"}, {}, {"loaded"}},
        {"a profile folder that cannot be made",
         {"--profile", dir_ + "/a-file/profile"},
         "",
         2,
         {},
         {"error: cannot use the profile folder: cannot create " + dir_ + "/a-file/profile: Not a directory\n"},
         {"loaded devhost_probe"}},
        {"a script stops at its first failed command",
         {"--script", "SCRIPT"},
         failing_script,
         1,
         {"> click Nothing\n"},
         {"error: line 3: no shown widget \"Nothing\"\n", "stopped at line 3 (--keep-going runs on"},
         {"> log"}},
        {"--keep-going runs on",
         {"--script", "SCRIPT", "--keep-going"},
         failing_script,
         1,
         {"INFO [devhost_probe] ping 2"},
         {"error: line 3: no shown widget \"Nothing\"\n"},
         {}},
        {"empty listings say so",
         {},
         "urls\nnotifications\nfaults\npanels\ntree\nclipboard\ndump\n",
         0,
         {"(no addresses opened)\n", "(no notifications)\n", "(no faults)\n", "(no panels or dialogs)\n",
          "(no open panel or dialog)\n", "(no clipboard text)\n", "vault:\n  (nothing)\n",
          "commands:\n  devhost_probe.open_panel [Ctrl+Shift+P] devhost_probe\n"},
         {},
         {}},
        {"a failed configuration write prints its log line",
         {"--profile", dir_ + "/broken-config"},
         "run devhost_probe.write_config\n",
         0,
         {},
         {"warning: configuration: " + dir_ + "/broken-config/config.json is a folder, not a file",
          "ERROR [devhost] cannot save the configuration of devhost_probe: left unchanged because it could not be "
          "read"},
         {}},
        {"comments after a command, and a '#' that is text or a handle",
         {"--script", "SCRIPT"},
         "open devhost_probe   # the probe's panel\n"
         "replace Name \"a # b\"  # the quoted one is text\n"
         "click #7 # a handle, then a comment\n"
         "tree\t# tab before it\n"
         "# a whole line\n",
         0,
         {"text_input #10 \"a # b\"", "label #4 \"pings: 1\""},
         {},
         {"error"}},
        {"the same on the prompt",
         {},
         "panels   # none yet\nopen devhost_probe # open it\n",
         0,
         {"(no panels or dialogs)"},
         {},
         {"error"}},
        {"a plug-in that cannot be loaded stops the host",
         {"--plugin", "DIR/missing.so"},
         "plugins\n",
         1,
         {"loaded devhost_probe"},
         {"error: cannot load DIR/missing.so"},
         {"[running]"}},
        {"dropping a file that is not there says why",
         {"--script", "SCRIPT"},
         "open devhost_probe\ndrop 0 DIR/not-there.png\nlog\n",
         1,
         {},
         {"error: line 2: cannot drop \"DIR/not-there.png\": no such file or folder\n"},
         {"dropped:"}},
        {"what a plug-in logs as a warning during a command is shown with it",
         {"--script", "SCRIPT"},
         "open devhost_probe\ndrop 0 DIR\n",
         0,
         {},
         {"line 2: logged: WARN [devhost_probe] cannot take a folder: DIR\n"},
         {"error"}},
        {"a usage longer than its column keeps its description apart",
         {"--help"},
         "",
         0,
         {"  pane-add WIDTH HEIGHT [CELL-W CELL-H]\n" + std::string(35, ' ') + "add a terminal pane"},
         {},
         {"] add a terminal"}},
        {"a line pasted with the host's prompt runs",
         {},
         "devhost> open devhost_probe\n  devhost> click Ping\ndevhost>\ndevhost> log\n",
         0,
         {"INFO [devhost_probe] ping 1"},
         {},
         {"error"}},
        {"--echo echoes every line, also one that cannot run, after its prompt",
         {"--echo"},
         "frobnicate\nclick\n# a note\ndevhost> panels\n",
         1,
         {"> frobnicate\n", "> click\n", "> # a note\n", "> panels\n"},
         {"error: unknown command \"frobnicate\" (try: help)\n", "error: usage: click TARGET\n"},
         {"> devhost>"}},
        {"--help tells when a placeholder names its input, and what a terminal shows",
         {"--help"},
         "",
         0,
         {"A placeholder names its input only while the input is empty",
          "when standard input is a terminal they are shown as they come"},
         {},
         {}},
        {"a failed vault write prints its log line",
         {"--profile", dir_ + "/broken-vault"},
         "run devhost_probe.store_secret\n",
         0,
         {},
         {"ERROR [devhost] cannot save the vault (vault_set by devhost_probe): vault unavailable: "},
         {"s3cret"}},
    };
    // Each row is a separate child process, so nothing carries over between rows except the files
    // in dir_.
    for (const Run& run_case : runs) {
        std::vector<std::string> args;
        // The probe is added before the row's own arguments, except for --version.
        if (run_case.args.empty() || run_case.args[0] != "--version") args = {"--plugin", kProbe};
        std::string input = run_case.input;
        // DIR stands for the test's own folder.
        const auto in_dir = [&](std::string text) {
            // Each "DIR" becomes dir_, and the search goes on after the inserted text, so a dir_
            // containing "DIR" is not replaced again. With dir_ "/tmp/t", "DIR/x" becomes
            // "/tmp/t/x" and the search resumes at 6.
            for (size_t at = 0; (at = text.find("DIR", at)) != std::string::npos; at += dir_.size())
                text.replace(at, 3, dir_);
            return text;
        };
        // The input is filled in first, so a script written below already has the real paths.
        input = in_dir(input);
        for (const std::string& given : run_case.args) {
            const std::string a = in_dir(given);
            // Any argument other than the SCRIPT marker is passed on as it is.
            if (a != "SCRIPT") {
                args.push_back(a);
                continue;
            }
            // SCRIPT becomes a file holding the row's input, and standard input is then left
            // empty. This way the script is the only source of commands.
            args.push_back(dir_ + "/script.txt");
            std::ofstream(dir_ + "/script.txt") << input;
            input.clear();
        }
        // The row's expected texts below also pass through in_dir, so they can name paths under
        // dir_.
        ChildResult r = run(args, input);
        EXPECT_EQ(r.exit_code, run_case.exit_code) << run_case.name << "\n" << r.err;
        for (const std::string& want : run_case.out) EXPECT_THAT(r.out, HasSubstr(in_dir(want))) << run_case.name;
        for (const std::string& want : run_case.err) EXPECT_THAT(r.err, HasSubstr(in_dir(want))) << run_case.name;
        for (const std::string& never : run_case.not_out) {
            // not_out is checked against both streams, so a forbidden text in either one fails.
            EXPECT_THAT(r.out + r.err, Not(HasSubstr(in_dir(never)))) << run_case.name;
        }
        // Progress is for terminals only.
        EXPECT_THAT(r.err, Not(HasSubstr("frames:"))) << run_case.name;
    }
}

// Runs the program with its standard error on a terminal of its own and
// returns what that terminal received.
std::string run_on_terminal(const std::vector<std::string>& argv, const std::string& input_path, int* exit_code) {
    // A pseudo-terminal for standard error. O_NOCTTY keeps it from becoming this test's
    // controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // On failure the literal is returned and exit_code is left untouched.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "(no terminal)";
    // ptsname gives the terminal's path, which the child opens for itself.
    std::string slave_path = ptsname(master);
    // Held open here too, so the terminal outlives the child and nothing it wrote is lost.
    int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from the file and standard output is discarded. Only standard error
    // reaches the terminal, so only that is returned.
    posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, slave_path.c_str(), O_RDWR | O_NOCTTY, 0);
    // posix_spawn takes a null-terminated array of char*. The strings stay owned by argv and
    // outlive the call.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // No PATH search is done, so argv[0] must be a path to the program.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::string shown;
    // If spawning failed, the loop treats the child as already gone. It ends after three quiet
    // polls without touching exit_code.
    bool exited = rc != 0;
    // Read while it runs (a full terminal would stop it), then what is left.
    for (int idle = 0; idle < 3;) {
        // Each poll waits at most 200 ms for output.
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) shown.append(buf, static_cast<size_t>(n));
            // Output keeps the loop going without counting an idle round.
            continue;
        }
        int status = 0;
        // WNOHANG checks for an ended child without blocking, so reading goes on while it runs.
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // idle counts quiet polls only after the child has ended: three of them, about 600 ms, to
        // collect what is still buffered.
        if (exited) ++idle;
    }
    ::close(slave);
    ::close(master);
    // Only what arrived on the terminal is returned. Standard output went to /dev/null.
    return shown;
}

// The program with a terminal of its own for standard input and output, as a
// person runs it: what the terminal shows is read as it comes, and lines are
// typed into it. The terminal does not echo what is typed, so what it shows
// is the program's alone.
class TerminalRun {
public:
    // Every early return leaves pid_ at -1, so started() reports that the program was not run.
    explicit TerminalRun(const std::vector<std::string>& argv) {
        // O_NOCTTY keeps the new terminal from becoming this test's controlling terminal.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slave_path = ptsname(master_);
        // Held open here too, so nothing the program wrote is lost when it ends.
        slave_ = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
        termios modes{};
        // The terminal's modes are set through the slave side, which the test holds open.
        if (slave_ < 0 || ::tcgetattr(slave_, &modes) != 0) return;
        // With ECHO off, typed lines are not shown back, so shown() holds the program's output
        // alone.
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        if (::tcsetattr(slave_, TCSANOW, &modes) != 0) return;
        // The master is made non-blocking so that shown() can drain it and return when nothing is
        // waiting.
        if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input, output and error all open the terminal, so the program sees itself run
        // as a person would run it.
        for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, slave_path.c_str(), O_RDWR, 0);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // A failed spawn is recorded as pid_ -1.
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A program still running when the test ends is killed and reaped, so no child outlives the
    // test.
    ~TerminalRun() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    // Copies are refused because the object owns two descriptors and a child process.
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Only a positive pid means the program started.
    bool started() const { return pid_ > 0; }
    // Bytes written to the master arrive as the program's keyboard input. It returns true only
    // when all of text went in one write.
    bool type(const std::string& text) {
        return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Everything the terminal has shown so far.
    const std::string& shown() {
        char buf[4096];
        // The read loop ends on 0 or -1; with O_NONBLOCK, an empty terminal returns -1 at once
        // rather than waiting. The text accumulates in shown_, so earlier output is kept.
        for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) shown_.append(buf, static_cast<size_t>(n));
        return shown_;
    }
    // The search covers everything shown so far, not only the newest output.
    bool shows(const std::string& text) { return shown().find(text) != std::string::npos; }
    // The exit status once the program has ended (read on meanwhile); -1 when it did not.
    int wait_for_exit() {
        int status = 0;
        // Output is drained at every check, so a full terminal cannot stall the program while the
        // test waits for it to end.
        exited_ = kelvane::test_support::wait_until([&] {
            shown();
            return ::waitpid(pid_, &status, WNOHANG) == pid_;
        });
        // A last drain picks up whatever was written just before the exit.
        shown();
        // The result is -1 when the wait gave up or the program did not end with an exit call.
        return exited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Each field starts out meaning nothing is open or running, which the destructor relies on
    // after a failed constructor.
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string shown_;
};

// A person at a terminal sees a plug-in's warnings and errors when they are
// logged, also those no command of theirs caused; a program reading a pipe
// gets those of a command after it, and those of the plug-in's start before
// the first command.
TEST_F(CliProcessTest, AtATerminalPlugInWarningsShowAsTheyCome) {
    // This profile's configuration makes the probe warn while it starts, before any command is
    // typed.
    const std::string profile = dir_ + "/profile";
    ASSERT_EQ(::mkdir(profile.c_str(), 0700), 0);
    const std::string config = profile + "/config.json";
    std::ofstream(config) << "{\"devhost_probe\":{\"warn_at_start\":\"the shader would not build\"}}";
    // The mode is set to 0600 because a configuration open to others is ignored, as a later test
    // shows. The probe would then never see the setting.
    ASSERT_EQ(::chmod(config.c_str(), 0600), 0);
    // The warning line as the host prints it: its level, the plug-in's name, then the text.
    const std::string warning = "WARN [devhost_probe] the shader would not build";

    // The same program, run on a terminal of its own.
    TerminalRun person({KELVANE_DEVHOST_EXE, "--plugin", kProbe, "--profile", profile});
    ASSERT_TRUE(person.started());
    // Shown before anything is typed.
    ASSERT_TRUE(kelvane::test_support::wait_until([&] { return person.shows(warning); })) << person.shown();
    // One logged while a command runs is shown once, not again after the command.
    ASSERT_TRUE(person.type("open devhost_probe\ndrop 0 " + dir_ + "\necho @@done\n"));
    // The echoed marker shows that every command typed before it has finished.
    ASSERT_TRUE(kelvane::test_support::wait_until([&] { return person.shows("@@done"); })) << person.shown();
    // Dropping a folder makes the probe log a warning during the command, and the terminal shows
    // it exactly once.
    EXPECT_EQ(occurrences(person.shown(), "WARN [devhost_probe] cannot take a folder: " + dir_), 1u) << person.shown();
    // The "logged:" prefix belongs to piped runs and does not appear on a terminal.
    EXPECT_THAT(person.shown(), Not(HasSubstr("logged: WARN")));
    ASSERT_TRUE(person.type("quit\n"));
    EXPECT_EQ(person.wait_for_exit(), 0) << person.shown();
    // The start-up warning is still there once, and not repeated at quit.
    EXPECT_EQ(occurrences(person.shown(), warning), 1u) << person.shown();

    // Same profile, through a pipe, for the other half of the rule.
    ChildResult piped = run({"--plugin", kProbe, "--profile", profile}, "log\n");
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    // `log` prints the start warning into standard output.
    EXPECT_THAT(piped.out, HasSubstr(warning));  // in the log
    // The pipe gets the start warning once, on standard error, with the "logged: " prefix.
    EXPECT_EQ(occurrences(piped.err, "logged: " + warning + "\n"), 1u) << piped.err;
}

TEST_F(CliProcessTest, AudioStreamsPlayWithTheFramesAndSaveAsWav) {
    std::string wav = dir_ + "/tone.wav";
    std::ofstream(dir_ + "/audio.txt") << "streams\n"
                                          "run devhost_probe.tone\n"
                                          "frames 15\n"
                                          "streams\n"
                                          "frames 30\n"
                                          "wav 1 " +
                                              wav +
                                              "\n"
                                              "wav 9 " +
                                              dir_ + "/none.wav\n";
    // Paced at 60 frames a second: the tone is heard in the time it lasts.
    ChildResult r =
        run({"--plugin", kProbe, "--fps", "60", "--frames", "0", "--script", dir_ + "/audio.txt", "--keep-going"});
    EXPECT_EQ(r.exit_code, 1) << r.err;  // the missing stream
    // Before `run devhost_probe.tone`, no stream exists.
    EXPECT_THAT(r.out, HasSubstr("(no audio streams)"));
    // 16 frames (the run command's own and 15 more) of 1/60 s.
    EXPECT_THAT(r.out, HasSubstr("stream 1 devhost_probe 48000 Hz 2 ch playing, position 0.267 s, buffered 0.233 s"));
    EXPECT_THAT(r.out, HasSubstr("saved 0.500 s of audio stream 1 to " + wav));
    EXPECT_THAT(r.err, HasSubstr("error: line 7: no audio stream 9 (see: streams)"));
    struct stat st {};
    ASSERT_EQ(::stat(wav.c_str(), &st), 0);
    // 44 header bytes plus 24000 sample frames × 2 channels × 2 bytes. 24000 frames at 48000 Hz is
    // the 0.500 s reported above.
    EXPECT_EQ(st.st_size, 44 + 24000 * 2 * 2);
}

// Progress is checked on a terminal, since piped runs must never show it.
TEST_F(CliProcessTest, FramesOfMoreThanASecondShowProgressOnATerminal) {
    std::string input = dir_ + "/input.txt";
    // Two runs of frames: 30 stays under a second, 90 goes over it.
    std::ofstream(input) << "frames 30\nframes 90\n";
    int exit_code = -1;
    // Only standard error is on the terminal, and that is where progress would be written.
    std::string shown = run_on_terminal({KELVANE_DEVHOST_EXE, "--plugin", kProbe, "--frames", "0"}, input, &exit_code);
    // exit_code stays -1 unless the child was seen to exit.
    EXPECT_EQ(exit_code, 0) << shown;
    EXPECT_THAT(shown, HasSubstr("frames: 45/90"));  // 1.5 s of frames at 1/60 s
    EXPECT_THAT(shown, HasSubstr("frames: 90/90"));
    // A 30-frame run, 0.5 s at 1/60 s, never prints a "/30" count.
    EXPECT_THAT(shown, Not(HasSubstr("/30")));  // half a second passes quietly
}

TEST_F(CliProcessTest, APlugInWhoseInitFailedIsNamedAsSuch) {
    std::string profile = dir_ + "/profile";
    ::mkdir(profile.c_str(), 0700);
    std::string config = profile + "/config.json";
    // This setting makes the probe's init fail. The file gets mode 0600 below, so it is not
    // ignored.
    std::ofstream(config) << "{\"devhost_probe\":{\"fail_init\":true}}";
    ::chmod(config.c_str(), 0600);
    // Three commands need a running plug-in, and `plugins` shows its state.
    ChildResult r = run({"--plugin", kProbe, "--profile", profile},
                        "open devhost_probe\nsave-state devhost_probe 1\nload-state devhost_probe 1 {}\nplugins\n");
    // The failed commands make the exit code 1.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("error: devhost_probe: init returned -1"));
    size_t named = 0;  // once for each of open, save-state and load-state
    // The message is counted wherever it appears in standard error.
    for (size_t at = 0;
         (at = r.err.find("error: devhost_probe is not running (init failed)\n", at)) != std::string::npos; ++at) {
        ++named;
    }
    EXPECT_EQ(named, 3u) << r.err;
    // `plugins` still lists it, with its version and the failed state.
    EXPECT_THAT(r.out, HasSubstr("devhost_probe 1.0.0 [init failed]"));
}

TEST_F(CliProcessTest, ProfileKeepsConfigurationAndStateRoundTrips) {
    std::string profile = dir_ + "/profile";
    // The state is saved after one ping, and a second ping follows. load-state with no JSON then
    // brings back the saved one. The profile keeps the configuration for the second run.
    ChildResult first = run({"--plugin", kProbe, "--profile", profile},
                            "run devhost_probe.write_config\n"
                            "open devhost_probe\n"
                            "click Ping\n"
                            "save-state devhost_probe 1\n"
                            "click Ping\n"
                            "load-state devhost_probe 1\n"
                            "tree 0\n"
                            "clipboard \"copied text\"\n"
                            "clipboard\n"
                            "event theme.changed dark\n"
                            "notifications\n");
    EXPECT_EQ(first.exit_code, 0) << first.err;
    // save-state prints the state as JSON: the pane and the count at the time.
    EXPECT_THAT(first.out, HasSubstr("{\"pane\":1,\"pings\":1}"));
    // After load-state the label shows one ping again, not two.
    EXPECT_THAT(first.out, HasSubstr("label #4 \"pings: 1\""));
    EXPECT_THAT(first.out, HasSubstr("\"copied text\""));
    // One subscriber received the event.
    EXPECT_THAT(first.out, HasSubstr("event theme.changed reached 1 subscriber(s)"));
    struct stat st {};
    ASSERT_EQ(::stat((profile + "/config.json").c_str(), &st), 0);
    // The configuration file is written private to its owner, 0600, the mode the host asks of it
    // when reading.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A new process on the same profile prints the stored configuration. It can only come from the
    // file written by the first run.
    ChildResult second = run({"--plugin", kProbe, "--profile", profile}, "config devhost_probe\n");
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_THAT(second.out, HasSubstr("{\"greeting\":\"hello\",\"pings\":0}"));
}

}  // namespace
}  // namespace kelvane::devhost::testing

namespace kelvane::devhost::testing {
namespace {

// A program drives the host over a pipe: answers come as each command ends,
// frames go on while it says nothing (--live), and waits end on what shows or
// on their deadline.
class LiveCliTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder, removed when the test ends.
    void SetUp() override { dir_ = make_temp_dir(); }
    void TearDown() override { remove_tree(dir_); }
    // The lines a command printed, up to the marker that follows it. The
    // deadline is only for a host that hangs, generous for a loaded machine.
    std::vector<std::string> ask(kelvane::test_support::ChildProcess& host, const std::string& command) {
        // Each call has its own numbered marker, so a line from an earlier command can never end a
        // later call early.
        const std::string marker = "@@ " + std::to_string(++markers_);
        EXPECT_TRUE(host.write_line(command));
        // echo runs only after the command before it has ended, so its marker closes that
        // command's output.
        EXPECT_TRUE(host.write_line("echo " + marker));
        std::vector<std::string> lines;
        // The argument to read_line is the deadline for each line. The loop also ends when no line
        // comes.
        while (auto line = host.read_line(120000)) {
            if (*line == marker) return lines;
            lines.push_back(*line);
        }
        // A non-fatal failure: the test goes on with whatever lines arrived.
        ADD_FAILURE() << "no answer to " << command;
        return lines;
    }
    std::string dir_;
    // A counter that makes each marker unique within the test.
    int markers_ = 0;
};

// Lines are joined with a newline after each, so HasSubstr can span them.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// What save-state prints, pasted into load-state as it is, reaches the plug-in
// whole; a text that is not JSON is not handed over, and the error says where
// it stops being JSON.
TEST_F(LiveCliTest, SaveStatesLinePastedIntoLoadStateIsTaken) {
    // The shell sends standard error into standard output and then execs the program, with the
    // program path as $0. Errors therefore arrive on the same stream as ask reads, in order.
    kelvane::test_support::ChildProcess host(
        {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", KELVANE_DEVHOST_EXE, "--plugin", kProbe, "--live"});
    ASSERT_TRUE(host.started());
    // The answers of these two commands are not needed; ask waits for each to end.
    ask(host, "open devhost_probe");
    ask(host, "click Ping");
    const std::vector<std::string> saved = ask(host, "save-state devhost_probe 1");
    ASSERT_FALSE(saved.empty());
    // The JSON is the last line save-state printed.
    EXPECT_EQ(saved.back(), "{\"pane\":1,\"pings\":1}");
    ask(host, "click Ping");
    EXPECT_THAT(joined(ask(host, "tree 0")), HasSubstr("\"pings: 2\""));
    // Pasted with the prompt and the saved line as printed. It must be taken as the same state.
    ask(host, "devhost> load-state devhost_probe 1 " + saved.back());
    EXPECT_THAT(joined(ask(host, "tree 0")), HasSubstr("\"pings: 1\""));
    // Text that is not JSON is refused, and the error gives a line and a column.
    EXPECT_THAT(joined(ask(host, "load-state devhost_probe 1 {pings: 3}")),
                HasSubstr("error: devhost_probe was not handed the state: it is not JSON (line 1, column "));
    // The refused text left the state as it was.
    EXPECT_THAT(joined(ask(host, "tree 0")), HasSubstr("\"pings: 1\""));
    host.write_line("quit");
    // With input closed, the program ends even if quit were missed.
    host.close_input();
    // The host's exit code after quit, waited on with a deadline.
    EXPECT_EQ(host.wait(20000), 1);  // the refused text counts as a failed command
}

TEST_F(LiveCliTest, FramesRunBetweenCommandsAndWaitsEndOnTheirDeadline) {
    // Frames run at 100 per second, even while nothing is sent.
    kelvane::test_support::ChildProcess host(
        {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", KELVANE_DEVHOST_EXE, "--plugin", kProbe, "--live", "--fps", "100"});
    ASSERT_TRUE(host.started());
    // The first answer also carries the start-up lines, which is where "loaded" shows.
    ASSERT_THAT(joined(ask(host, "run devhost_probe.tone")), HasSubstr("loaded devhost_probe"));
    const std::string first = joined(ask(host, "streams"));
    // Nothing is typed for a while; the stream plays on all the same.
    std::string later;
    // streams is asked again until its answer changes. Only frames running between commands can
    // change it.
    EXPECT_TRUE(kelvane::test_support::wait_until([&] {
        later = joined(ask(host, "streams"));
        return later != first;
    }));
    EXPECT_NE(later, first);
    EXPECT_THAT(later, HasSubstr("stream 1 devhost_probe 48000 Hz 2 ch playing, position "));

    // The panel is not open yet, so the wait runs out its 0.2 s.
    EXPECT_THAT(joined(ask(host, "wait Ping 0.2")), HasSubstr("error: \"Ping\" was not in a shown panel or dialog "
                                                              "after 0.2 s"));
    ask(host, "open devhost_probe");
    // Ping is already shown, so the wait ends without a frame.
    EXPECT_THAT(joined(ask(host, "wait Ping")), HasSubstr("shown after 0 frames"));
    ask(host, "click Ping");
    EXPECT_THAT(joined(ask(host, "wait-log \"ping 1\" 5")), HasSubstr("shown after 0 frames"));
    // A text that never reaches the log or a notification fails at its deadline.
    EXPECT_THAT(joined(ask(host, "wait-log \"ping 2\" 0.1")),
                HasSubstr("error: \"ping 2\" was not in the log or a notification after 0.1 s"));
    EXPECT_THAT(joined(ask(host, "wait-gone Ping 0.1")), HasSubstr("error: \"Ping\" was still shown after 0.1 s"));
    // Pong is never shown, so it counts as gone at once.
    EXPECT_THAT(joined(ask(host, "wait-gone Pong 1")), HasSubstr("gone after 0 frames"));
    // frame-stats gives the count, then the median, p99 and maximum in ms.
    EXPECT_THAT(joined(ask(host, "frame-stats")),
                ::testing::MatchesRegex("frames [0-9]+ median [0-9.]+ ms p99 [0-9.]+ ms "
                                        "max [0-9.]+ ms\n"));
    // Either answer is accepted from a second frame-stats.
    EXPECT_THAT(joined(ask(host, "frame-stats")), ::testing::AnyOf("(no frames)\n", ::testing::StartsWith("frames ")));
    // A time of zero or below is refused before any wait.
    EXPECT_THAT(joined(ask(host, "wait Ping -1")), HasSubstr("error: SECONDS must be a number above 0"));
    // echo prints its words joined by single spaces, with quotes removed.
    EXPECT_EQ(joined(ask(host, "echo a  b \"c d\"")), "a b c d\n");
    host.write_line("quit");
    host.close_input();
    // Three waits failed, and the seconds check too, so the exit code is 1.
    EXPECT_EQ(host.wait(20000), 1);  // the failed waits count as failed commands
}

// A configuration file with a JSON syntax error: where it is wrong is said
// once, at start-up; the writes it refuses later point back to it.
TEST_F(CliProcessTest, AConfigurationSyntaxErrorIsSaidOnceWithItsLineAndColumn) {
    // A folder of its own for this test's profile.
    const std::string profile = dir_ + "/typo";
    ASSERT_EQ(::mkdir(profile.c_str(), 0700), 0);
    const std::string config = profile + "/config.json";
    std::ofstream(config) << "{\"devhost_probe\": {\"a\": 1},\n}\n";
    // Private mode, so the file is read and fails on its syntax, not on its mode.
    ASSERT_EQ(::chmod(config.c_str(), 0600), 0);
    // Two writes, to show that both are refused without the position being repeated.
    const ChildResult r = run({"--plugin", kProbe, "--profile", profile},
                              "run devhost_probe.write_config\nrun devhost_probe.write_config\n");
    // A broken configuration warns but does not fail the run.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("warning: configuration: " + config +
                                 " is not valid JSON: line 2, column 1: syntax error while parsing object key - "
                                 "unexpected '}'; expected string literal: every plug-in starts with its "
                                 "defaults, and the file is left as it is, also at quit"));
    // The file is reported as invalid JSON, not as the wrong kind of JSON.
    EXPECT_THAT(r.err, Not(HasSubstr("is not a JSON object")));
    size_t said = 0;
    for (size_t at = r.err.find("line 2, column 1"); at != std::string::npos;
         at = r.err.find("line 2, column 1", at + 1))
        ++said;
    // The position is said once, at start-up, and not again for each write.
    EXPECT_EQ(said, 1u) << r.err;
    // The refused write names the file it points back to.
    EXPECT_THAT(r.err, HasSubstr("ERROR [devhost] cannot save the configuration of devhost_probe: left unchanged "
                                 "because it could not be read when the host started: " +
                                 config + "\n"));
    // Neither the writes nor quit touched the file.
    EXPECT_EQ(read_file(config), "{\"devhost_probe\": {\"a\": 1},\n}\n");
}

// A configuration file others may read: one warning at start-up says it is
// ignored, that nothing will be saved and how to make it private; the writes
// it then refuses say nothing more.
TEST_F(CliProcessTest, AConfigurationOpenToOthersIsOneWarningWithTheFix) {
    const std::string profile = dir_ + "/shared";
    ASSERT_EQ(::mkdir(profile.c_str(), 0700), 0);
    const std::string config = profile + "/config.json";
    // The JSON itself is valid, so only the mode can cause the warning.
    std::ofstream(config) << "{\"devhost_probe\": {\"a\": 1}}\n";
    // 0644 lets others read it, so the host ignores it.
    ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
    const ChildResult r = run({"--plugin", kProbe, "--profile", profile},
                              "run devhost_probe.write_config\nrun devhost_probe.write_config\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Standard error holds this single line and nothing else: the refused writes and quit add
    // nothing.
    EXPECT_EQ(r.err, "warning: configuration: " + config +
                         " is not a private file of this user (expected mode 0600): every section in it is ignored "
                         "and nothing will be saved to it; to use it: chmod 600 " +
                         config + "\n");
    // The file keeps its content, since nothing may be saved to it.
    EXPECT_EQ(read_file(config), "{\"devhost_probe\": {\"a\": 1}}\n");
}

TEST(CliArgs, LiveIsForStandardInputAndPacesAtSixtyUnlessTold) {
    auto live = parse_cli_args({"--plugin", "p.so", "--live"});
    ASSERT_TRUE(live.options) << live.error;
    EXPECT_TRUE(live.options->live);
    // --live without --fps paces at 60 frames a second.
    EXPECT_EQ(live.options->timing.fps, 60);
    auto faster = parse_cli_args({"--plugin", "p.so", "--live", "--fps", "200"});
    ASSERT_TRUE(faster.options);
    // --fps replaces the default rate of 60.
    EXPECT_EQ(faster.options->timing.fps, 200);
    auto echoed = parse_cli_args({"--plugin", "p.so", "--live", "--echo"});
    ASSERT_TRUE(echoed.options);
    // --echo may be used together with --live.
    EXPECT_TRUE(echoed.options->echo);
    // --live reads standard input, so --script cannot be used with it.
    auto scripted = parse_cli_args({"--plugin", "p.so", "--live", "--script", "s.txt"});
    EXPECT_FALSE(scripted.options);
    EXPECT_THAT(scripted.error, HasSubstr("--live is for commands from standard input"));
}

}  // namespace
}  // namespace kelvane::devhost::testing
