// The exit status scripts rely on: every file given is tried in turn, and a
// run in which any file was not shown ends with status 1 (as cat and ls do),
// whether the file could not be read or the output refused its frames. The
// real program, as a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/vistrel/fake_terminal.h"
#include "tests/vistrel/sample_files.h"

namespace vistrel_test {
namespace {

struct UnshownCase {
    const char* label;
    std::string name;  // given between two good files
    bool is_inline;
    std::string err;
};

void PrintTo(const UnshownCase& c, std::ostream* os) {
    *os << c.label;
}

const std::string kTooLong(300, 'n');

const UnshownCase kUnshown[] = {
    {"MissingByPath", "missing.png", false, "Error: failed to open file: missing.png: no such file\n"},
    {"MissingInline", "missing.png", true, "Error: failed to read file: missing.png: no such file\n"},
    {"FolderByPath", "folder", false, "Error: failed to open file: folder: it is a folder\n"},
    {"FolderInline", "folder", true, "Error: failed to read file: folder: it is a folder\n"},
    {"EmptyInline", "empty.png", true, "Error: failed to read file: empty.png: it is empty\n"},
    {"NameTooLong", kTooLong + ".png", false, "Error: failed to open file: " + kTooLong + ".png: file name too long\n"},
};

class UnshownFile : public ::testing::TestWithParam<UnshownCase> {};

TEST_P(UnshownFile, IsReportedTheOthersAreStillShownAndTheRunFails) {
    const UnshownCase& c = GetParam();
    const TempDir dir;
    dir.write("a.png", file_bytes(kPngMagic, 64));
    dir.write("b.png", file_bytes(kPngMagic, 64));
    dir.write("empty.png", "");
    dir.write("folder/inside.png", file_bytes(kPngMagic, 64));
    RunSetup setup;
    setup.args = {"show", "a.png", c.name, "b.png"};
    if (c.is_inline) setup.args.push_back("--inline");
    setup.term_program = "kelvane";
    setup.cwd = dir.path();
    const RunResult run = run_vistrel(setup);

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, c.err);
    std::vector<std::string> placed;
    for (const Frame& frame : run.output.frames)
        if (frame.command() == "place") placed.push_back(frame.value("id"));
    EXPECT_EQ(placed, (std::vector<std::string>{"1", "2"}));
}

INSTANTIATE_TEST_SUITE_P(Vistrel, UnshownFile, ::testing::ValuesIn(kUnshown),
                         [](const ::testing::TestParamInfo<UnshownCase>& p) { return std::string(p.param.label); });

TEST(ExitStatus, EveryFileShownEndsWithZero) {
    const TempDir dir;
    dir.write("a.png", file_bytes(kPngMagic, 64));
    dir.write("b.png", file_bytes(kPngMagic, 64));
    RunSetup setup;
    setup.args = {"show", "a.png", "b.png"};
    setup.term_program = "kelvane";
    setup.cwd = dir.path();
    const RunResult run = run_vistrel(setup);

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
}

// A full disk behind standard output: no frame reaches anyone, each file is
// said to have failed, and the run fails.
TEST(ExitStatus, OutputThatRefusesTheFramesFailsTheRun) {
    const TempDir dir;
    const std::string a = dir.write("a.png", file_bytes(kPngMagic, 64));
    const std::string b = dir.write("b.png", file_bytes(kPngMagic, 5000));
    const kelvane::test_support::ChildResult run = kelvane::test_support::run_child(
        {"/bin/sh", "-c", "TERM_PROGRAM=kelvane exec \"$0\" show \"$1\" \"$2\" --inline > /dev/full", VISTREL_PATH, a,
         b},
        "", dir.path());

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Error: failed to send file: " + a + "\nError: failed to send file: " + b + "\n");
}

// A file its reader may not open is said to be that, not missing or broken.
TEST(ExitStatus, AFileThatMayNotBeReadSaysSo) {
    const TempDir dir;
    const std::string a = dir.write("a.png", file_bytes(kPngMagic, 64));
    const std::string locked = dir.write("locked.png", file_bytes(kPngMagic, 64));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(a.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string closed = kelvane::test_support::closed_to_ordinary_user(dir.path());
    if (!closed.empty()) GTEST_SKIP() << "the user the program runs as cannot reach its folder: " << closed;
    const std::string program = kelvane::test_support::copy_open_to_others(VISTREL_PATH, dir.path());
    ASSERT_FALSE(program.empty());
    const kelvane::test_support::ChildResult run = kelvane::test_support::run_child(
        kelvane::test_support::as_ordinary_user(
            {"/bin/sh", "-c", "TERM_PROGRAM=kelvane exec \"$0\" show \"$1\" \"$2\"", program, locked, a}),
        "", dir.path());

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Error: failed to read file: " + locked + ": permission denied\n");
    EXPECT_NE(run.out.find("cmd=place,id=1,"), std::string::npos);
}

// The same for --query: an answer the output refuses reached no one.
TEST(ExitStatus, OutputThatRefusesTheQuerysAnswerFailsTheRun) {
    const TempDir dir;
    for (const char* asked : {"--query", "--help"}) {
        SCOPED_TRACE(asked);
        const kelvane::test_support::ChildResult run = kelvane::test_support::run_child(
            {"/bin/sh", "-c", "TERM_PROGRAM=kelvane exec \"$0\" \"$1\" > /dev/full", VISTREL_PATH, asked}, "",
            dir.path());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "Error: failed to write the answer to standard output\n");
    }
}

}  // namespace
}  // namespace vistrel_test
