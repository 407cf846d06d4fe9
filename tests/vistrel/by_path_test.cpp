// Transfer by path: the terminal gets the file's absolute path, the image
// ids count up, and the place options appear only when given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/vistrel/fake_terminal.h"
#include "tests/vistrel/sample_files.h"

namespace vistrel_test {
namespace {

// Puts "show" before the arguments, sets TERM_PROGRAM to kelvane and runs in dir, so relative
// names resolve there and the expected paths are dir.path() plus the name.
RunResult show_on_terminal(const TempDir& dir, std::vector<std::string> args) {
    RunSetup setup;
    setup.args = std::move(args);
    setup.args.insert(setup.args.begin(), "show");
    setup.term_program = "kelvane";
    setup.cwd = dir.path();
    return run_vistrel(setup);
}

struct PlaceCase {
    const char* name;
    std::vector<std::string> options;
    std::string place;
};

// Lets googletest print a case by its name alone.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaceOptions : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOptions, AppearOnlyWhenGiven) {
    const PlaceCase& c = GetParam();
    const TempDir dir;
    dir.write("a.png", file_bytes(kPngMagic, 64));
    std::vector<std::string> args = c.options;
    // The index is (size / 4) * 2 in integer arithmetic, which is always even, so the file lands
    // between option/value pairs and never splits one: 0 options gives index 0, 4 options
    // ("LargestNumbers") gives 2, 6 ("ZeroSizesLeftOut") gives 2 and 8 ("Everything") gives 4, as
    // in --cols 80 --rows 24 a.png --z -1 --scale fill.
    args.insert(args.begin() + static_cast<long>(args.size() / 4 * 2), "a.png");
    const RunResult run = show_on_terminal(dir, args);

    ASSERT_EQ(run.exit_code, 0) << run.err;
    // A fatal check, so that frames[0] and frames[1] exist below.
    ASSERT_EQ(commands_of(run.output.frames), (std::vector<std::string>{"transmit", "place"}));
    // The name was given as "a.png"; the frame carries the absolute path under dir.
    EXPECT_EQ(run.output.frames[0].payload, "cmd=transmit,id=1,format=png,transfer=file,path=" + dir.path() + "/a.png");
    EXPECT_EQ(run.output.frames[1].payload, c.place);
}

// Whatever order the options come in, the place payload lists cols, rows, z, scale and
// cursor_advance in that order. Values of 0 are left out, a repeated option keeps its last value,
// and both ends of the 32-bit range are accepted.
const PlaceCase kPlaceCases[] = {
    {"Defaults", {}, "cmd=place,id=1,scale=fit,cursor_advance=true"},
    {"Everything",
     {"--cols", "80", "--rows", "24", "--z", "-1", "--scale", "fill"},
     "cmd=place,id=1,cols=80,rows=24,z=-1,scale=fill,cursor_advance=true"},
    {"ZeroSizesLeftOut", {"--cols", "0", "--rows", "0", "--z", "0"}, "cmd=place,id=1,scale=fit,cursor_advance=true"},
    {"PositiveZ", {"--z", "5"}, "cmd=place,id=1,z=5,scale=fit,cursor_advance=true"},
    {"LastValueWins",
     {"--cols", "10", "--scale", "none", "--cols", "7", "--scale", "stretch"},
     "cmd=place,id=1,cols=7,scale=stretch,cursor_advance=true"},
    {"LargestNumbers",
     {"--cols", "2147483647", "--z", "-2147483648"},
     "cmd=place,id=1,cols=2147483647,z=-2147483648,scale=fit,cursor_advance=true"},
};

// The case's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Vistrel, PlaceOptions, ::testing::ValuesIn(kPlaceCases),
                         [](const ::testing::TestParamInfo<PlaceCase>& p) { return std::string(p.param.name); });

TEST(ByPath, AbsolutePathsIdsAndFormats) {
    const TempDir dir;
    dir.write("a.png", file_bytes(kPngMagic, 64));
    dir.write("sub/b.gif", file_bytes("GIF87a", 64));
    dir.write("c.webp", file_bytes("RIFF", 64));
    // The link's target is relative, so it resolves against the folder holding the link.
    std::filesystem::create_symlink("a.png", dir.path() + "/link.png");
    std::filesystem::create_directory_symlink("sub", dir.path() + "/linkdir");
    const RunResult run =
        show_on_terminal(dir, {"a.png", "./sub/../sub//b.gif", dir.path() + "/c.webp", "link.png", "linkdir/b.gif"});

    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.output.faults.empty());
    const std::string& d = dir.path();
    std::vector<std::string> transmits;
    std::vector<std::string> places;
    for (const Frame& frame : run.output.frames) {
        (frame.command() == "transmit" ? transmits : places).push_back(frame.payload);
    }
    EXPECT_EQ(transmits, (std::vector<std::string>{
                             "cmd=transmit,id=1,format=png,transfer=file,path=" + d + "/a.png",
                             "cmd=transmit,id=2,format=gif,transfer=file,path=" + d + "/sub/b.gif",
                             "cmd=transmit,id=3,format=webp,transfer=file,path=" + d + "/c.webp",
                             // Links are named as given, never followed.
                             "cmd=transmit,id=4,format=png,transfer=file,path=" + d + "/link.png",
                             "cmd=transmit,id=5,format=gif,transfer=file,path=" + d + "/linkdir/b.gif",
                         }));
    ASSERT_EQ(places.size(), 5u);
    // Ids count 1 to 5 in argument order, and each place uses the id of its own transmit.
    EXPECT_EQ(places[4], "cmd=place,id=5,scale=fit,cursor_advance=true");
    // No query frame comes first, because TERM_PROGRAM already names kelvane.
    EXPECT_EQ(commands_of(run.output.frames).front(), "transmit");
    // The terminal's mode must be back to what it was before the run.
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

TEST(ByPath, FilesThatCannotBeOpenedAreReportedAndSkipped) {
    const TempDir dir;
    dir.write("a.png", file_bytes(kPngMagic, 64));
    dir.write("b.png", file_bytes(kPngMagic, 64));
    dir.write("folder/inside.png", file_bytes(kPngMagic, 64));
    dir.write("empty.png", "");
    dir.write("notes.png", "plain text, not a picture\n");
    // Four files that cannot be shown lie between two that can; the good ones are expected to be
    // shown anyway.
    const RunResult run = show_on_terminal(dir, {"a.png", "missing.png", "folder", "empty.png", "notes.png", "b.png"});

    // Every file was tried; the run fails because some were not shown. The
    // terminal is never named a file it could not show.
    EXPECT_EQ(run.exit_code, 1);
    // One line per failure, in argument order. A missing file or a folder fails at open here,
    // where the inline rows in actions_table_test report the same cases as failing to read.
    EXPECT_EQ(run.err,
              "Error: failed to open file: missing.png: no such file\n"
              "Error: failed to open file: folder: it is a folder\n"
              "Error: failed to read file: empty.png: it is empty\n"
              "Error: failed to show file: notes.png: it is not a PNG, JPEG, GIF, BMP or WebP picture\n");
    ASSERT_EQ(commands_of(run.output.frames), (std::vector<std::string>{"transmit", "place", "transmit", "place"}));
    EXPECT_EQ(run.output.frames[0].value("path"), dir.path() + "/a.png");
    // b.png gets id 2, not 6: files that failed use up no id.
    EXPECT_EQ(run.output.frames[2].value("id"), "2");
    EXPECT_EQ(run.output.frames[2].value("path"), dir.path() + "/b.png");
}

// The terminal would open a FIFO or a device named to it and wait or read
// without end: those are never named, and, having no length, cannot go inline.
TEST(ByPath, FifosAndDevicesAreNeverNamedToTheTerminal) {
    const TempDir dir;
    dir.write("a.png", file_bytes(kPngMagic, 64));
    dir.write("b.png", file_bytes(kPngMagic, 64));
    ASSERT_EQ(mkfifo((dir.path() + "/pipe.png").c_str(), 0600), 0);
    // Absolute device paths sit beside the relative FIFO name.
    const RunResult run = show_on_terminal(dir, {"a.png", "pipe.png", "/dev/null", "/dev/zero", "b.png"});

    EXPECT_EQ(run.exit_code, 1);
    // /dev/zero is refused like the others even though reading it never reaches an end.
    EXPECT_EQ(run.err,
              "Error: failed to read file: pipe.png: it is not a plain file\n"
              "Error: failed to read file: /dev/null: it is not a plain file\n"
              "Error: failed to read file: /dev/zero: it is not a plain file\n");
    ASSERT_EQ(commands_of(run.output.frames), (std::vector<std::string>{"transmit", "place", "transmit", "place"}));
    EXPECT_EQ(run.output.frames[0].value("path"), dir.path() + "/a.png");
    EXPECT_EQ(run.output.frames[2].value("id"), "2");
    EXPECT_EQ(run.output.frames[2].value("path"), dir.path() + "/b.png");
}

}  // namespace
}  // namespace vistrel_test
