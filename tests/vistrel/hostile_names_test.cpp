// File names that would end a frame early or add fields to it never travel
// inside a frame: such a file goes inline, and error lines show such a name
// with its control characters replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/vistrel/fake_terminal.h"
#include "tests/vistrel/sample_files.h"

namespace vistrel_test {
namespace {

// One file name under test: `label` names the test instance, `name` is the file name written and
// passed as the argument, and `shown` is how an error line must print it, with one '?' per control
// character, so the two-byte UTF-8 C1 in EncodedC1 becomes a single '?'.
struct NameCase {
    const char* label;
    std::string name;
    std::string shown;  // as an error line must show it
};

// Gives gtest the label when it prints a parameter, so failure messages never echo the raw control
// bytes of `name`.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

// Each name carries either a byte that could end or break a frame (ESC, BEL, raw or UTF-8 C1,
// newline, DEL) or a comma or equals sign that could add a field, as in "a,z=99.png"; the last two
// need no replacing in error lines.
const NameCase kHostile[] = {
    {"Escape", "esc\x1b]0;owned\a.png", "esc?]0;owned?.png"},
    {"StringTerminator", "st\x1b\\x.png", "st?\\x.png"},
    {"Bell", "bell\a.png", "bell?.png"},
    {"RawC1",
     "csi\x9b"
     "31m.png",
     "csi?31m.png"},
    {"EncodedC1",
     "osc\xc2\x9d"
     "0;x.png",
     "osc?0;x.png"},
    {"Newline", "line\nbreak.png", "line?break.png"},
    {"Delete", "del\x7f.png", "del?.png"},
    {"Comma", "a,z=99.png", "a,z=99.png"},
    {"Equals", "x=y.png", "x=y.png"},
};

class HostileName : public ::testing::TestWithParam<NameCase> {};

// A 4000-byte file gives 5336 base64 characters, which fill one 4096-character chunk and leave
// 1240 for a second, hence two data frames between transmit and place even though standard output
// is a terminal.
TEST_P(HostileName, GoesInlineInsteadOfByPath) {
    const TempDir dir;
    const std::vector<uint8_t> bytes = file_bytes(kPngMagic, 4000);
    dir.write(GetParam().name, bytes);
    RunSetup setup;
    setup.args = {"show", GetParam().name};
    setup.term_program = "kelvane";
    setup.cwd = dir.path();
    const RunResult run = run_vistrel(setup);

    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.output.faults.empty()) << ::testing::PrintToString(run.output.faults);
    EXPECT_EQ(run.output.text, "");
    EXPECT_EQ(commands_of(run.output.frames), (std::vector<std::string>{"transmit", "data", "data", "place"}));
    std::vector<std::string> problems;
    EXPECT_EQ(inline_content(run.output.frames, "1", problems), bytes);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// No file is written, so both runs fail: by default the error says "open", with --inline it says
// "read", and either way the name appears in its replaced form and no frame is sent.
TEST_P(HostileName, IsShownWithoutControlCharacters) {
    const TempDir dir;
    for (const char* flag : {"", "--inline"}) {
        RunSetup setup;
        setup.args = {"show", GetParam().name};
        if (*flag != '\0') setup.args.push_back(flag);
        setup.term_program = "kelvane";
        setup.cwd = dir.path();
        const RunResult run = run_vistrel(setup);

        EXPECT_EQ(run.exit_code, 1);
        const std::string verb = *flag != '\0' ? "read" : "open";
        EXPECT_EQ(run.err, "Error: failed to " + verb + " file: " + GetParam().shown + ": no such file\n");
        EXPECT_TRUE(run.output.frames.empty());
    }
}

// Test names come from the ASCII labels, since the raw names are not usable as gtest test names.
INSTANTIATE_TEST_SUITE_P(Vistrel, HostileName, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<NameCase>& p) { return std::string(p.param.label); });

// The file name itself is plain, but the path sent in a frame is absolute and takes in the
// folder's comma and equals sign, so the file must still go inline.
TEST(HostileNames, FolderWithASeparatorSendsItsFilesInline) {
    const TempDir dir;
    const std::vector<uint8_t> bytes = file_bytes("GIF89a", 100);
    dir.write("shots,transfer=file/a.gif", bytes);
    RunSetup setup;
    setup.args = {"show", "a.gif"};
    setup.term_program = "kelvane";
    setup.cwd = dir.path() + "/shots,transfer=file";
    const RunResult run = run_vistrel(setup);

    ASSERT_EQ(run.exit_code, 0);
    std::vector<std::string> problems;
    EXPECT_EQ(inline_content(run.output.frames, "1", problems), bytes);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

class OrdinaryName : public ::testing::TestWithParam<NameCase> {};

// A semicolon can neither end the frame nor split a field: it travels as is.
TEST_P(OrdinaryName, StaysByPath) {
    const TempDir dir;
    const std::string name = GetParam().name;
    dir.write(name, file_bytes(kPngMagic, 64));
    RunSetup setup;
    setup.args = {"show", name};
    setup.term_program = "kelvane";
    setup.cwd = dir.path();
    const RunResult run = run_vistrel(setup);

    ASSERT_EQ(run.exit_code, 0);
    ASSERT_EQ(commands_of(run.output.frames), (std::vector<std::string>{"transmit", "place"}));
    // The frame carries the absolute path with the name byte for byte, non-ASCII bytes and
    // semicolons included.
    EXPECT_EQ(run.output.frames[0].payload,
              "cmd=transmit,id=1,format=png,transfer=file,path=" + dir.path() + "/" + name);
}

INSTANTIATE_TEST_SUITE_P(
    Vistrel, OrdinaryName,
    ::testing::Values(NameCase{"NonAsciiBlanksAndParentheses",
                               "caf\xc3\xa9 \xc4\x81 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x96\xbc (1).png", ""},
                      NameCase{"SemicolonInside", "a;b.png", ""}, NameCase{"OnlySemicolons", ";;.png", ""}),
    [](const ::testing::TestParamInfo<NameCase>& p) { return std::string(p.param.label); });

// Ids follow argument order, one per argument even when a name repeats, and the inline file
// between two by-path files takes id 2.
TEST(HostileNames, MixedRunKeepsIdsInSendingOrder) {
    const TempDir dir;
    dir.write("plain.png", file_bytes(kPngMagic, 64));
    dir.write("evil\x1b.png", file_bytes(kPngMagic, 64));
    RunSetup setup;
    setup.args = {"show", "plain.png", "evil\x1b.png", "plain.png"};
    setup.term_program = "kelvane";
    setup.cwd = dir.path();
    const RunResult run = run_vistrel(setup);

    ASSERT_EQ(run.exit_code, 0);
    std::vector<std::string> transmits;
    for (const Frame& frame : run.output.frames) {
        if (frame.command() == "transmit") transmits.push_back(frame.value("id") + ":" + frame.value("transfer"));
    }
    EXPECT_EQ(transmits, (std::vector<std::string>{"1:file", "2:inline", "3:file"}));
    EXPECT_TRUE(run.output.faults.empty());
}

}  // namespace
}  // namespace vistrel_test
