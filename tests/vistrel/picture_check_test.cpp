// Whole pictures and pictures cut short, of every format the terminal knows:
// real ones made by the ffmpeg program, cut at their start, in their middle
// and one byte before their end, and a few made by hand that are damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_access.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "vistrel/image_format.h"
#include "vistrel/picture_check.h"

namespace vistrel_test {
namespace {

using kelvane::test_support::read_file;
using kelvane::test_support::TempDir;
using kelvane::vistrel::detect_image_format;
using kelvane::vistrel::picture_problem;

// Opens the file through the platform reader and returns picture_problem's verdict for the given
// format; an empty string means nothing is wrong.
std::string problem_of(std::string_view format, const std::string& path) {
    const kelvane::platform::InputFile file(path);
    EXPECT_TRUE(file.is_open()) << path;
    return picture_problem(format, file);
}

// `format` is both what sniffing must report and what the check is told; `cut_short` is the
// format's own wording inside the cut-short message.
struct MadeCase {
    const char* format;
    const char* file_name;
    std::vector<std::string> encoder;  // ffmpeg's options for it, when the name does not choose
    const char* cut_short;             // how the cut files are said to end
};

void PrintTo(const MadeCase& c, std::ostream* os) {
    *os << c.format;
}

class MadeByFfmpeg : public ::testing::TestWithParam<MadeCase> {};

TEST_P(MadeByFfmpeg, WholeIsShownAndEveryCutIsRefused) {
    const MadeCase& c = GetParam();
    const TempDir dir;
    const std::string path = dir.file(c.file_name);
    // One 96x64 frame of ffmpeg's generated test pattern, written to the path that follows any
    // encoder options.
    std::vector<std::string> argv = {"/usr/bin/ffmpeg",           "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=96x64:rate=1", "-frames:v", "1"};
    argv.insert(argv.end(), c.encoder.begin(), c.encoder.end());
    argv.push_back(path);
    const kelvane::test_support::ChildResult made = kelvane::test_support::run_child(argv, "", dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string whole = read_file(path);
    // Above 200 bytes, half the file is past 100, so the three cut lengths below are distinct and
    // rise in order.
    ASSERT_GT(whole.size(), 200u);
    EXPECT_EQ(detect_image_format(reinterpret_cast<const uint8_t*>(whole.data()), whole.size()), c.format);
    EXPECT_EQ(problem_of(c.format, path), "");

    const std::string said =
        std::string("it is cut short (the file ends ") + c.cut_short + "); copy or download it again";
    // Cuts at the start, in the middle and one byte before the end must all give the same message.
    for (const size_t length : {size_t{100}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        // Each cut overwrites the same file "cut", and the path dir.write gives back is the one
        // checked.
        EXPECT_EQ(problem_of(c.format, dir.write("cut", whole.substr(0, length))), said);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vistrel, MadeByFfmpeg,
    ::testing::Values(MadeCase{"png", "a.png", {}, "before the PNG's IEND chunk"},
                      MadeCase{"jpeg", "a.jpg", {}, "before the JPEG's end marker"},
                      MadeCase{"gif", "a.gif", {}, "before the GIF's trailer"},
                      MadeCase{"bmp", "a.bmp", {}, "before the last of the BMP's pixels"},
                      MadeCase{
                          "webp", "a.webp", {"-c:v", "libwebp"}, "short of the length the WebP's RIFF header gives"}),
    [](const ::testing::TestParamInfo<MadeCase>& p) { return std::string(p.param.format); });

// Each file passes the first-bytes rule for its format yet fails the closer check: a WAV starts
// with RIFF like a WebP, and a lone 0x89 is all the PNG rule looks at.
TEST(PictureCheck, FilesThatStartLikeAPictureAndAreNone) {
    const TempDir dir;
    const std::string png_signature("\x89PNG\r\n\x1a\n", 8);
    // The length is given since the IEND chunk's zero length field would otherwise end the literal
    // early.
    const std::string iend = std::string("\0\0\0\0IEND", 8) + "crc!";
    struct Case {
        const char* what;
        const char* format;
        std::string bytes;
        const char* problem;
    };
    // The JPEG's APP0 segment claims 4 bytes, its length and "xx", so text follows where the next
    // marker must start; the GIF has a 1x1 screen with no colour table, then '?' where a block's
    // kind byte belongs.
    const Case cases[] = {
        {"a WAV sound", "webp", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(32, '\0'),
         "it is not a PNG, JPEG, GIF, BMP or WebP picture"},
        {"0x89 and then text", "png", "\x89 is not a signature", "it is not a PNG, JPEG, GIF, BMP or WebP picture"},
        {"a PNG without its header chunk", "png", png_signature + iend,
         "it is damaged (its first PNG chunk is not IHDR); copy or download it again"},
        {"a JPEG with text after its start", "jpeg",
         std::string("\xFF\xD8\xFF\xE0\0\x04xx", 8) + "text where a marker belongs",
         "it is damaged (a JPEG marker is missing where one belongs); copy or download it again"},
        {"a GIF with a block of no kind", "gif", std::string("GIF89a\x01\0\x01\0\0\0\0", 13) + "?",
         "it is damaged (a GIF block of unknown kind); copy or download it again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(problem_of(c.format, dir.write("file", c.bytes)), c.problem);
    }
}

}  // namespace
}  // namespace vistrel_test
