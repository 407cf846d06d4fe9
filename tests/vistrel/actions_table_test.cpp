// Everything a person can do with vistrel, and what the terminal then shows:
// each command, option and environment setting, with the picture shown and
// each way it can fail, run as the real program. Its output goes to a file
// (inline transfer) unless a row runs it under `script`, which gives it a
// terminal of its own that never answers a query, as a terminal other than
// Kelvane does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/action_table.h"
#include "tests/support/child_process.h"
#include "tests/vistrel/sample_files.h"

namespace vistrel_actions {
namespace {

using kelvane::test_support::ActionRow;
using kelvane::test_support::EnvChange;

// VISTREL_PATH, a preprocessor macro, names the program that every row runs.
const std::string kVistrel = VISTREL_PATH;
// Rows give pieces of the output rather than whole texts; the help row, for example, lists
// "--query         Test", which is only the start of one usage line.
const std::string kUsage = "Usage: vistrel show <file> [options]";
const std::string kNeedsKelvane = "Image display requires Kelvane terminal.";
const EnvChange kInKelvane{"TERM_PROGRAM", "kelvane"};
// nullopt removes the variable from the row's environment, which the "query elsewhere" row expects
// to see reported as "TERM_PROGRAM is not set".
const EnvChange kElsewhere{"TERM_PROGRAM", std::nullopt};

// A whole picture of `size` bytes of the kind `magic` starts, as the program checks it.
std::string picture(std::string_view magic, size_t size) {
    // The bytes are copied into a std::string so they can be written as file contents and cut with
    // substr.
    const std::vector<uint8_t> bytes = vistrel_test::file_bytes(magic, size);
    return std::string(bytes.begin(), bytes.end());
}

// 64 bytes, which is why the inline rows expect size=64 in the transmit frame.
const std::string kPng = picture(vistrel_test::kPngMagic, 64);

void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    // The default mode is 0644; locked_picture passes 0 so that the ordinary user a row runs as
    // cannot open the file.
    kelvane::test_support::write_row_file(path, bytes, mode);
}

// pic.png (a picture), notes.txt (text), empty.png, a folder and a FIFO; the
// first 100 bytes of a PNG and of a GIF (cut.png, cut.gif), and a WAV sound
// named sound.webp.
void pictures(const std::string& dir) {
    write_file(dir + "/pic.png", kPng);
    // Only the first 100 bytes of a 4000-byte picture are kept, so the magic is present but the
    // end is missing; the rows expect the "cut short" errors that name the PNG's IEND chunk and
    // the GIF's trailer.
    write_file(dir + "/cut.png", picture(vistrel_test::kPngMagic, 4000).substr(0, 100));
    write_file(dir + "/cut.gif", picture("GIF89a", 4000).substr(0, 100));
    // The first literal holds NUL bytes, so its length of 16 (4 + 1 + 3 + 4 + 4) is passed
    // explicitly; without it the string would stop at the first NUL. The file begins with RIFF but
    // is a WAVE, so its name and first bytes alone do not make it a picture.
    write_file(dir + "/sound.webp", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(32, '\0'));
    write_file(dir + "/notes.txt", "Shopping: milk, bread\n");
    write_file(dir + "/empty.png", "");
    // The folder and the FIFO carry picture names, so only their kind can decide the error. A
    // failed ASSERT here returns from this helper only.
    ASSERT_EQ(::mkdir((dir + "/folder.png").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe.png").c_str(), 0644), 0);
}

// The program and a picture others may not read, for a row run as another
// user; skipped where that user cannot reach the row's folder.
void locked_picture(const std::string& dir) {
    pictures(dir);
    // Mode 0 leaves no permission bits, so only a user who ignores permissions could read it.
    write_file(dir + "/locked.png", kPng, 0);
    const std::string closed = kelvane::test_support::closed_to_ordinary_user(dir);
    // A non-empty result names what blocks the user and goes into the skip message.
    if (!closed.empty()) GTEST_SKIP() << "the user the program runs as cannot reach its folder: " << closed;
    // The row's argv runs $DIR/vistrel, so the program must be copied into the folder where the
    // other user can run it; an empty result fails the row.
    ASSERT_FALSE(kelvane::test_support::copy_open_to_others(kVistrel, dir).empty());
}

// vistrel started by `script` on a terminal of its own; everything it
// writes, errors too, arrives on script's standard output.
std::vector<std::string> on_terminal(const std::string& args) {
    // script -c runs the command line on a new pseudo-terminal, -e returns its exit code, -q drops
    // script's own messages and /dev/null discards the typescript. Newlines therefore arrive as
    // "\r\n", as the rows expect. The arguments are joined into one command string.
    return {"/usr/bin/script", "-eqc", kVistrel + " " + args, "/dev/null"};
}

std::vector<std::string> shell(const std::string& line) {
    // Used where a row needs shell redirection, such as > /dev/full, which opens fine but fails
    // every write, so the rows can check write errors.
    return {"/bin/sh", "-c", line};
}

const ActionRow kRows[] = {
    // ---- asking for help, and commands that are not there ----
    {.name = "ask for help", .argv = {kVistrel, "--help"}, .out = {kUsage, "--query         Test"}},
    {.name = "start with no command", .argv = {kVistrel}, .err = {kUsage}, .exit_code = 1},
    {.name = "an unknown command",
     .argv = {kVistrel, "bogus"},
     .err = {"Unknown command: bogus\n" + kUsage},
     .exit_code = 1},
    {.name = "an unknown option first",
     .argv = {kVistrel, "-x"},
     .err = {"Unknown option: -x\n" + kUsage},
     .exit_code = 1},
    {.name = "an option of show before show",
     .argv = {kVistrel, "--inline", "show", "pic.png"},
     .err = {"Error: --inline goes after show"},
     .exit_code = 1},

    // ---- the terminal: TERM_PROGRAM, and the query ----
    {.name = "query in Kelvane",
     .argv = {kVistrel, "--query"},
     .out = {"Kelvane terminal detected (TERM_PROGRAM)"},
     .env = {kInKelvane}},
    {.name = "query elsewhere",
     .argv = {kVistrel, "--query"},
     .err = {"Kelvane terminal not detected\nTERM_PROGRAM is not set, and standard input and output are not both a "
             "terminal, so the terminal was not asked. Run vistrel in a Kelvane terminal session without "
             "redirecting its input or output.\n"},
     .exit_code = 1,
     .env = {kElsewhere}},
    {.name = "query with a word after it",
     .argv = {kVistrel, "--query", "pic.png"},
     .err = {"Unknown argument: pic.png\n" + kUsage},
     .never = {"Kelvane terminal detected"},
     .exit_code = 1,
     .env = {kInKelvane}},
    {.name = "query with TERM_PROGRAM of another spelling",
     .argv = {kVistrel, "--query"},
     .err = {"Kelvane terminal not detected\nTERM_PROGRAM is \"Kelvane\", not \"kelvane\", and standard input and"},
     .exit_code = 1,
     .env = {{"TERM_PROGRAM", "Kelvane"}}},
    {.name = "query on a terminal that never answers",
     .argv = on_terminal("--query"),
     .out = {"Kelvane terminal not detected\r\nTERM_PROGRAM is not set, and the terminal did not answer the graphics "
             "query. Run vistrel in a Kelvane terminal session."},
     .exit_code = 1,
     .env = {kElsewhere}},
    {.name = "query answered into output that refuses it",
     .argv = shell(kVistrel + " --query > /dev/full"),
     .err = {"Error: failed to write the answer to standard output"},
     .exit_code = 1,
     .env = {kInKelvane}},

    // ---- show ----
    {.name = "show a picture into a file",
     .argv = {kVistrel, "show", "$DIR/pic.png"},
     .out = {"cmd=transmit,id=1,format=png,transfer=inline,size=64", "cmd=place,id=1,scale=fit,cursor_advance=true"},
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show a picture on the terminal",
     .argv = on_terminal("show $DIR/pic.png"),
     .out = {"cmd=transmit,id=1,format=png,transfer=file,path=$DIR/pic.png"},
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show outside Kelvane",
     .argv = {kVistrel, "show", "$DIR/pic.png"},
     .err = {kNeedsKelvane + "\nSet TERM_PROGRAM=kelvane or use a Kelvane terminal session."},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kElsewhere},
     .prepare = pictures},
    {.name = "show on a terminal that never answers",
     .argv = on_terminal("show $DIR/pic.png"),
     .out = {kNeedsKelvane},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kElsewhere},
     .prepare = pictures},
    {.name = "show without a file",
     .argv = {kVistrel, "show"},
     .err = {"Error: no image files specified\n" + kUsage},
     .exit_code = 1,
     .env = {kInKelvane}},
    {.name = "show a text file",
     .argv = {kVistrel, "show", "$DIR/notes.txt"},
     .err = {"Error: failed to show file: $DIR/notes.txt: it is not a PNG, JPEG, GIF, BMP or WebP picture"},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show a text file on the terminal",
     .argv = on_terminal("show $DIR/notes.txt"),
     .out = {"Error: failed to show file: $DIR/notes.txt: it is not a PNG, JPEG, GIF, BMP or WebP picture"},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    // The terminal would show a blank space, or half a picture, and no reason.
    {.name = "show a PNG cut short",
     .argv = {kVistrel, "show", "$DIR/cut.png"},
     .err = {"Error: failed to show file: $DIR/cut.png: it is cut short (the file ends before the PNG's IEND chunk); "
             "copy or download it again"},
     .never = {"cmd="},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show a PNG cut short on the terminal",
     .argv = on_terminal("show $DIR/cut.png"),
     .out = {"Error: failed to show file: $DIR/cut.png: it is cut short (the file ends before the PNG's IEND chunk)"},
     .never = {"cmd="},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show a GIF cut short",
     .argv = {kVistrel, "show", "$DIR/cut.gif"},
     .err = {"Error: failed to show file: $DIR/cut.gif: it is cut short (the file ends before the GIF's trailer)"},
     .never = {"cmd="},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show a sound named as a WebP picture",
     .argv = on_terminal("show $DIR/sound.webp"),
     .out = {"Error: failed to show file: $DIR/sound.webp: it is not a PNG, JPEG, GIF, BMP or WebP picture"},
     .never = {"cmd="},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show a missing file",
     .argv = {kVistrel, "show", "$DIR/missing.png"},
     .err = {"Error: failed to read file: $DIR/missing.png: no such file"},
     .exit_code = 1,
     .env = {kInKelvane}},
    {.name = "show a missing file on the terminal",
     .argv = on_terminal("show $DIR/missing.png"),
     .out = {"Error: failed to open file: $DIR/missing.png: no such file"},
     .exit_code = 1,
     .env = {kInKelvane}},
    {.name = "show a folder",
     .argv = {kVistrel, "show", "$DIR/folder.png"},
     .err = {"Error: failed to read file: $DIR/folder.png: it is a folder"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show an empty file",
     .argv = {kVistrel, "show", "$DIR/empty.png"},
     .err = {"Error: failed to read file: $DIR/empty.png: it is empty"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show an empty file on the terminal",
     .argv = on_terminal("show $DIR/empty.png"),
     .out = {"Error: failed to read file: $DIR/empty.png: it is empty"},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show a FIFO",
     .argv = {kVistrel, "show", "$DIR/pipe.png"},
     .err = {"Error: failed to read file: $DIR/pipe.png: it is not a plain file"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show a device",
     .argv = {kVistrel, "show", "/dev/null"},
     .err = {"Error: failed to read file: /dev/null: it is not a plain file"},
     .exit_code = 1,
     .env = {kInKelvane}},
    {.name = "show a file the person may not read",
     .argv = kelvane::test_support::as_ordinary_user(
         {"/bin/sh", "-c", "TERM_PROGRAM=kelvane exec \"$0\" show \"$1\"", "$DIR/vistrel", "$DIR/locked.png"}),
     .err = {"Error: failed to read file: $DIR/locked.png: permission denied"},
     .exit_code = 1,
     .prepare = locked_picture},
    {.name = "show into output that refuses the frames",
     .argv = shell(kVistrel + " show $DIR/pic.png > /dev/full"),
     .err = {"Error: failed to send file: $DIR/pic.png"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "show two pictures with a missing one between",
     .argv = {kVistrel, "show", "$DIR/pic.png", "$DIR/missing.png", "$DIR/pic.png"},
     .out = {"cmd=place,id=1,", "cmd=place,id=2,"},
     .err = {"Error: failed to read file: $DIR/missing.png: no such file"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},

    // ---- show's options ----
    {.name = "cols rows and z",
     .argv = {kVistrel, "show", "$DIR/pic.png", "--cols", "40", "--rows", "12", "--z", "-1"},
     .out = {"cmd=place,id=1,cols=40,rows=12,z=-1,scale=fit,cursor_advance=true"},
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "cols that is not a number",
     .argv = {kVistrel, "show", "$DIR/pic.png", "--cols", "abc"},
     .err = {"Error: invalid value for --cols: abc (expected a whole number from 0 to 2147483647)\n" + kUsage},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "rows below zero",
     .argv = {kVistrel, "show", "$DIR/pic.png", "--rows", "-3"},
     .err = {"Error: invalid value for --rows: -3 (expected a whole number from 0 to 2147483647)"},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "z that is not whole",
     .argv = {kVistrel, "show", "$DIR/pic.png", "--z", "1.5"},
     .err = {"Error: invalid value for --z: 1.5 (expected a whole number from -2147483648 to 2147483647)"},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "an option without its value",
     .argv = {kVistrel, "show", "$DIR/pic.png", "--z"},
     .err = {"Error: option --z needs a value"},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "scale fill",
     .argv = {kVistrel, "show", "$DIR/pic.png", "--scale", "fill"},
     .out = {"cmd=place,id=1,scale=fill,cursor_advance=true"},
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "scale that is no mode",
     .argv = {kVistrel, "show", "$DIR/pic.png", "--scale", "huge"},
     .err = {"Error: invalid value for --scale: huge (expected fit, fill, stretch or none)\n" + kUsage},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "inline on the terminal",
     .argv = on_terminal("show $DIR/pic.png --inline"),
     .out = {"cmd=transmit,id=1,format=png,transfer=inline,size=64"},
     .never = {"transfer=file"},
     .env = {kInKelvane},
     .prepare = pictures},
    {.name = "an unknown option of show",
     .argv = {kVistrel, "show", "$DIR/pic.png", "--big"},
     .err = {"Unknown option: --big\n" + kUsage},
     .never = {"cmd=transmit"},
     .exit_code = 1,
     .env = {kInKelvane},
     .prepare = pictures},
};

// An empty subclass gives the parameterized suite its own name.
class VistrelActions : public kelvane::test_support::ActionTableTest {};

TEST_P(VistrelActions, AnswersWhereThePersonLooks) {
    // Each instance runs the row it was given as its parameter.
    run_row();
}

// row_name gives each instance its test name; by_address(kRows) supplies the rows as the parameter
// values.
INSTANTIATE_TEST_SUITE_P(Rows, VistrelActions, testing::ValuesIn(kelvane::test_support::by_address(kRows)),
                         kelvane::test_support::row_name);

}  // namespace
}  // namespace vistrel_actions
