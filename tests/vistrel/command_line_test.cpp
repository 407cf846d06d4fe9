// The command line as a user meets it: exit codes, messages, usage, and which
// frames reach the terminal, with the real program on a pseudo-terminal.
#include <gtest/gtest.h>

#include "tests/vistrel/fake_terminal.h"
#include "tests/vistrel/sample_files.h"
#include "vistrel/usage.h"

namespace vistrel_test {
namespace {

// The fake terminal's answer to the graphics query: an OSC 800 sequence with status=ok, ended by
// ESC and a backslash. Cases with an empty reply leave the query unanswered.
const std::vector<ReplyPiece> kAnswer{{0, "\x1b]800;status=ok\x1b\\"}};
// Standard error is compared whole, so the text includes its final newline.
const std::string kNeedsKelvane =
    "Image display requires Kelvane terminal.\nSet TERM_PROGRAM=kelvane or use a Kelvane terminal session.\n";
// The query's answer outside Kelvane: what TERM_PROGRAM holds, what became of the query.
const std::string kNotAsked =
    "Kelvane terminal not detected\nTERM_PROGRAM is not set, and standard input and output are not both a "
    "terminal, so the terminal was not asked. Run vistrel in a Kelvane terminal session without redirecting its "
    "input or output.\n";
// Used where both standard streams are the terminal and the query was actually sent; kNotAsked is
// for runs where it could not be sent.
const std::string kNoAnswer =
    "Kelvane terminal not detected\nTERM_PROGRAM is not set, and the terminal did not answer the graphics query. "
    "Run vistrel in a Kelvane terminal session.\n";
// TERM_PROGRAM is compared with case taken into account, so "Kelvane" counts as unset and the
// message quotes both spellings.
const std::string kOtherSpellingNoAnswer =
    "Kelvane terminal not detected\nTERM_PROGRAM is \"Kelvane\", not \"kelvane\", and the terminal did not answer "
    "the graphics query. Run vistrel in a Kelvane terminal session.\n";

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    // nullopt leaves TERM_PROGRAM unset.
    std::optional<std::string> term_program;
    bool stdout_to_terminal;
    bool stdin_from_terminal;
    // What the fake terminal sends back; empty means it never answers.
    std::vector<ReplyPiece> reply;
    int exit_code;
    std::string out;  // text on standard output, frames aside
    std::string err;
    // Frame commands in the order they reached the terminal, as commands_of lists them.
    std::vector<std::string> commands;
    std::string transfer;  // of every transmit frame, when given
    std::string place;     // payload of the first place frame, when given
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, ExitCodeMessagesAndFrames) {
    const CliCase& c = GetParam();
    const TempDir dir;
    // Two pictures of different sizes, 64 and 72 bytes, for the cases that show one or both.
    dir.write("a.png", file_bytes(kPngMagic, 64));
    dir.write("b.png", file_bytes(kPngMagic, 72));
    RunSetup setup;
    setup.args = c.args;
    setup.term_program = c.term_program;
    setup.stdout_to_terminal = c.stdout_to_terminal;
    setup.stdin_from_terminal = c.stdin_from_terminal;
    setup.reply = c.reply;
    setup.cwd = dir.path();
    const RunResult run = run_vistrel(setup);

    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.output.text, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(commands_of(run.output.frames), c.commands);
    // PrintToString puts any faults found in the output into the failure message.
    EXPECT_TRUE(run.output.faults.empty()) << ::testing::PrintToString(run.output.faults);
    // With standard output redirected, not even the query may reach the terminal, as in
    // QueryRedirectedSendsNothing.
    if (!c.stdout_to_terminal) {
        EXPECT_EQ(run.terminal_bytes, "") << "nothing may reach the terminal";
    }
    for (const Frame& frame : run.output.frames) {
        // Checked only when the case gives a transfer, and then against each transmit frame.
        if (!c.transfer.empty() && frame.command() == "transmit") {
            EXPECT_EQ(frame.value("transfer"), c.transfer);
        }
    }
    if (!c.place.empty()) {
        for (const Frame& frame : run.output.frames) {
            if (frame.command() != "place") continue;
            EXPECT_EQ(frame.payload, c.place);
            // Only the first place frame is compared.
            break;
        }
    }
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    // Nothing the fake terminal sent may be left unread when the run ends.
    EXPECT_EQ(run.unread_input, "");
}

// The exact lines are checked once, by Usage.LinesAreExact below.
std::string usage_text() {
    // The cases compare against the program's own usage text, so only Usage.LinesAreExact pins its
    // wording.
    return std::string(kelvane::vistrel::usage_text());
}
// An error prints its one line first, followed by the full usage.
std::string usage_after(const std::string& line) {
    return line + usage_text();
}

const CliCase kCases[] = {
    {"NoArguments", {}, "kelvane", true, true, {}, 1, "", usage_text(), {}, "", ""},
    {"UnknownVerb", {"help"}, "kelvane", true, true, {}, 1, "", usage_after("Unknown command: help\n"), {}, "", ""},
    // Asked for, the usage goes to standard output and the run succeeds.
    {"Help", {"--help"}, std::nullopt, true, true, {}, 0, usage_text(), "", {}, "", ""},
    {"HelpToAPipe", {"--help", "show"}, "kelvane", false, false, {}, 0, usage_text(), "", {}, "", ""},
    {"UnknownVerbWithoutKelvane",
     {"draw", "a.png"},
     std::nullopt,
     true,
     true,
     kAnswer,
     1,
     "",
     usage_after("Unknown command: draw\n"),
     {},
     "",
     ""},
    {"QueryNamedByEnvironment",
     {"--query"},
     "kelvane",
     true,
     true,
     kAnswer,
     0,
     "Kelvane terminal detected (TERM_PROGRAM)\n",
     "",
     {},
     "",
     ""},
    {"QueryRefusesFurtherArguments",
     {"--query", "show", "-x"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Unknown argument: show\n"),
     {},
     "",
     ""},
    {"QueryRedirectedSendsNothing", {"--query"}, std::nullopt, false, true, kAnswer, 1, "", kNotAsked, {}, "", ""},
    {"QueryWithoutTerminalInput", {"--query"}, std::nullopt, true, false, kAnswer, 1, "", kNotAsked, {}, "", ""},
    {"QueryAnswered",
     {"--query"},
     std::nullopt,
     true,
     true,
     kAnswer,
     0,
     "Kelvane graphics protocol supported\n",
     "",
     {"query"},
     "",
     ""},
    {"QueryUnanswered", {"--query"}, std::nullopt, true, true, {}, 1, "", kNoAnswer, {"query"}, "", ""},
    {"QueryNameIsCaseSensitive",
     {"--query"},
     "Kelvane",
     true,
     true,
     {},
     1,
     "",
     kOtherSpellingNoAnswer,
     {"query"},
     "",
     ""},
    {"ShowWithoutPath",
     {"show"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: no image files specified\n"),
     {},
     "",
     ""},
    {"ValueOptionWithoutValue",
     {"show", "a.png", "--cols"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: option --cols needs a value\n"),
     {},
     "",
     ""},
    {"ZWithoutValue",
     {"show", "a.png", "--z"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: option --z needs a value\n"),
     {},
     "",
     ""},
    {"ScaleWithoutValue",
     {"show", "a.png", "--scale"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: option --scale needs a value\n"),
     {},
     "",
     ""},
    {"UnknownOption",
     {"show", "-x", "a.png"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Unknown option: -x\n"),
     {},
     "",
     ""},
    {"LoneDash",
     {"show", "a.png", "-"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Unknown option: -\n"),
     {},
     "",
     ""},
    {"OptionEchoedWithoutControlBytes",
     {"show", "-\x1b]0;x\a\xc2\x9b"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Unknown option: -?]0;x??\n"),
     {},
     "",
     ""},
    {"ColsNotANumber",
     {"show", "a.png", "--cols", "abc"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --cols: abc (expected a whole number from 0 to 2147483647)\n"),
     {},
     "",
     ""},
    {"ColsBelowZero",
     {"show", "a.png", "--cols", "-5"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --cols: -5 (expected a whole number from 0 to 2147483647)\n"),
     {},
     "",
     ""},
    {"ColsWithTextAfterTheDigits",
     {"show", "--cols", "12abc", "a.png"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --cols: 12abc (expected a whole number from 0 to 2147483647)\n"),
     {},
     "",
     ""},
    {"ColsPastTheRange",
     {"show", "--cols", "2147483648", "a.png"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --cols: 2147483648 (expected a whole number from 0 to 2147483647)\n"),
     {},
     "",
     ""},
    {"RowsNotANumber",
     {"show", "a.png", "--rows", "x"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --rows: x (expected a whole number from 0 to 2147483647)\n"),
     {},
     "",
     ""},
    {"ZNotANumber",
     {"show", "a.png", "--z", "behind"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --z: behind (expected a whole number from -2147483648 to 2147483647)\n"),
     {},
     "",
     ""},
    {"ValueEchoedWithoutControlBytes",
     {"show", "a.png", "--rows", "1\x1b]0;x\a"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --rows: 1?]0;x? (expected a whole number from 0 to 2147483647)\n"),
     {},
     "",
     ""},
    {"NumbersTaken",
     {"show", "a.png", "--cols", "12", "--rows", "0", "--z", "-1"},
     "kelvane",
     true,
     true,
     {},
     0,
     "",
     "",
     {"transmit", "place"},
     "file",
     "cmd=place,id=1,cols=12,z=-1,scale=fit,cursor_advance=true"},
    {"UnknownOptionFirst",
     {"--frobnicate"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Unknown option: --frobnicate\n"),
     {},
     "",
     ""},
    {"ShowOptionBeforeShow",
     {"--inline", "show", "a.png"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: --inline goes after show\n"),
     {},
     "",
     ""},
    {"ScaleTakesTheNextArgument",
     {"show", "--scale", "--inline", "a.png"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --scale: --inline (expected fit, fill, stretch or none)\n"),
     {},
     "",
     ""},
    {"ScaleThatWouldAddFields",
     {"show", "--scale", "fit,z=9", "a.png"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --scale: fit,z=9 (expected fit, fill, stretch or none)\n"),
     {},
     "",
     ""},
    {"ScaleThatWouldEndTheFrame",
     {"show", "a.png", "--scale", "fit\x1b\\\x1b]0;x\a"},
     "kelvane",
     true,
     true,
     {},
     1,
     "",
     usage_after("Error: invalid value for --scale: fit?\\?]0;x? (expected fit, fill, stretch or none)\n"),
     {},
     "",
     ""},
    {"ShowNeedsKelvane", {"show", "a.png"}, std::nullopt, true, false, kAnswer, 1, "", kNeedsKelvane, {}, "", ""},
    {"ShowUnanswered", {"show", "a.png"}, std::nullopt, true, true, {}, 1, "", kNeedsKelvane, {"query"}, "", ""},
    {"ShowAfterAnsweredProbe",
     {"show", "a.png"},
     std::nullopt,
     true,
     true,
     kAnswer,
     0,
     "",
     "",
     {"query", "transmit", "place"},
     "file",
     "cmd=place,id=1,scale=fit,cursor_advance=true"},
    {"InlineOption",
     {"show", "a.png", "--inline"},
     "kelvane",
     true,
     true,
     {},
     0,
     "",
     "",
     {"transmit", "data", "place"},
     "inline",
     ""},
    {"RedirectedOutputGoesInline",
     {"show", "a.png", "b.png"},
     "kelvane",
     false,
     true,
     {},
     0,
     "",
     "",
     {"transmit", "data", "place", "transmit", "data", "place"},
     "inline",
     ""},
};

// The case's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Vistrel, CommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CliCase>& p) { return std::string(p.param.name); });

TEST(Usage, LinesAreExact) {
    const char* const lines[] = {
        "Usage: vistrel show <file> [options]",
        "       vistrel --query",
        "",
        "Options:",
        "  --cols N        Display width in columns",
        "  --rows N        Display height in rows",
        "  --z Z           Z-layer (-1 = behind text, 0 = default)",
        "  --scale MODE    fit, fill, stretch, or none (default: fit)",
        "  --inline        Force base64 inline transfer",
        "  --query         Test protocol support and exit",
    };
    std::string expected;
    // Each line gets its own newline, so the empty third entry becomes a blank line.
    for (const char* line : lines) expected.append(line).append("\n");
    // A RunSetup with no arguments is the NoArguments case, here checked against the exact text.
    const RunResult run = run_vistrel(RunSetup{});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.output.text, "");
}

}  // namespace
}  // namespace vistrel_test
