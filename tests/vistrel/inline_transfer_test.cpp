// Inline transfer: the base64 text is cut into chunks the terminal can put
// back together into exactly the file's bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/vistrel/fake_terminal.h"
#include "tests/vistrel/sample_files.h"

namespace vistrel_test {
namespace {

// A file size and the length each data frame's `chunk` value must have, in sending order.
struct ChunkCase {
    size_t size;
    std::vector<size_t> chunk_lengths;
};

void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << c.size << " bytes";
}

// `full` chunks of 4096 characters, then one of `last`.
std::vector<size_t> many_chunks(size_t full, size_t last) {
    std::vector<size_t> lengths(full, 4096);
    lengths.push_back(last);
    return lengths;
}

class InlineChunks : public ::testing::TestWithParam<ChunkCase> {};

// Standard output goes to a pipe here, and the expected frames are one transmit, one data frame
// per chunk and one place, whose payloads are checked exactly before the chunks are put back
// together.
TEST_P(InlineChunks, CarryTheFileExactly) {
    const ChunkCase& c = GetParam();
    const TempDir dir;
    const std::vector<uint8_t> bytes = file_bytes("GIF89a", c.size);
    RunSetup setup;
    setup.args = {"show", dir.write("image.gif", bytes)};
    setup.term_program = "kelvane";
    setup.stdout_to_terminal = false;
    const RunResult run = run_vistrel(setup);

    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.output.faults.empty());
    const std::vector<Frame>& frames = run.output.frames;
    ASSERT_EQ(frames.size(), c.chunk_lengths.size() + 2);
    // `size` is the file's byte count, not the base64 length.
    EXPECT_EQ(frames.front().payload, "cmd=transmit,id=1,format=gif,transfer=inline,size=" + std::to_string(c.size));
    for (size_t i = 0; i < c.chunk_lengths.size(); ++i) {
        const Frame& data = frames[i + 1];
        EXPECT_EQ(data.value("chunk").size(), c.chunk_lengths[i]) << "chunk " << i;
        // Every chunk but the last says more=true; the last says more=false.
        EXPECT_EQ(data.value("more"), i + 1 < c.chunk_lengths.size() ? "true" : "false") << "chunk " << i;
    }
    EXPECT_EQ(frames.back().payload, "cmd=place,id=1,scale=fit,cursor_advance=true");
    std::vector<std::string> problems;
    EXPECT_EQ(inline_content(frames, "1", problems), bytes);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// Each 4096-character chunk carries 3072 bytes: 3073 bytes make 1025 groups, 4100 characters, so a
// second chunk of 4; 100000 bytes make 33334 groups, 133336 characters, which is 32 full chunks
// and 2264 over.
INSTANTIATE_TEST_SUITE_P(Vistrel, InlineChunks,
                         // The smallest whole GIFs made here, a byte apart: base64 with no padding, two, one.
                         ::testing::Values(ChunkCase{21, {28}}, ChunkCase{19, {28}}, ChunkCase{20, {28}},
                                           ChunkCase{3000, {4000}}, ChunkCase{3071, {4096}}, ChunkCase{3072, {4096}},
                                           ChunkCase{3073, {4096, 4}}, ChunkCase{6144, {4096, 4096}},
                                           ChunkCase{6146, {4096, 4096, 4}}, ChunkCase{100000, many_chunks(32, 2264)},
                                           // Around the 256 chunks read and written at a time.
                                           ChunkCase{256 * 3072, many_chunks(255, 4096)},
                                           ChunkCase{256 * 3072 + 1, many_chunks(256, 4)},
                                           ChunkCase{257 * 3072, many_chunks(256, 4096)},
                                           ChunkCase{3 * 256 * 3072 + 5, many_chunks(768, 8)}),
                         [](const ::testing::TestParamInfo<ChunkCase>& p) {
                             return "Bytes" + std::to_string(p.param.size);
                         });

// --inline sends data frames even to a terminal; --z given after the first file still reaches both
// place frames, ids go 1 and 2 in argument order, formats come from the files' first bytes, and
// the terminal's mode ends as it began.
TEST(InlineTransfer, ForcedOntoATerminalAndNumberedInOrder) {
    const TempDir dir;
    const std::vector<uint8_t> first = file_bytes("\xFF\xD8\xFF\xE0", 5000);
    const std::vector<uint8_t> second = file_bytes("BM", 7000);
    RunSetup setup;
    setup.args = {"show", "--inline", dir.write("one.jpg", first), "--z", "-1", dir.write("two.bmp", second)};
    setup.term_program = "kelvane";
    const RunResult run = run_vistrel(setup);

    ASSERT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.output.faults.empty());
    std::vector<std::string> problems;
    EXPECT_EQ(inline_content(run.output.frames, "1", problems), first);
    EXPECT_EQ(inline_content(run.output.frames, "2", problems), second);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    std::vector<std::string> transmits;
    for (const Frame& frame : run.output.frames) {
        if (frame.command() == "transmit") transmits.push_back(frame.value("format"));
        if (frame.command() == "place") {
            EXPECT_EQ(frame.value("z"), "-1");
        }
    }
    EXPECT_EQ(transmits, (std::vector<std::string>{"jpeg", "bmp"}));
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

// Standard output may arrive non-blocking (another program on the same pipe or
// terminal set it so): a reader that falls behind must slow the transfer down,
// never cut frames short.
TEST(InlineTransfer, SlowReaderOfANonBlockingOutputGetsEveryByte) {
    // One mebibyte becomes 1398104 base64 characters, written into a non-blocking pipe that nobody
    // reads for the first 300 ms, so writes meet a full pipe and must wait and resume rather than
    // drop bytes.
    const TempDir dir;
    const std::vector<uint8_t> bytes = file_bytes("GIF89a", 1 << 20);
    RunSetup setup;
    setup.args = {"show", dir.write("large.gif", bytes)};
    setup.term_program = "kelvane";
    setup.stdout_to_terminal = false;
    setup.stdout_nonblocking = true;
    setup.stdout_read_delay_ms = 300;
    const RunResult run = run_vistrel(setup);

    ASSERT_EQ(run.exit_code, 0);
    // The message is built only when the check fails, that is when `faults` has an entry, so
    // front() has one to return; the same holds for `problems` below.
    EXPECT_TRUE(run.output.faults.empty()) << run.output.faults.front();
    std::vector<std::string> problems;
    // Comparing with == inside EXPECT_TRUE keeps gtest from printing two megabyte-long vectors on
    // failure.
    EXPECT_TRUE(inline_content(run.output.frames, "1", problems) == bytes);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// Each bad argument yields one error line in argument order and the run goes on, ending with exit
// code 1; failed files take no id, so the two good ones are 1 and 2, each small enough for a
// single data frame (136 and 268 characters).
TEST(InlineTransfer, EmptyAndMissingFilesAreReportedAndSkipped) {
    const TempDir dir;
    const std::vector<uint8_t> a = file_bytes(kPngMagic, 100);
    const std::vector<uint8_t> b = file_bytes(kPngMagic, 200);
    dir.write("a.png", a);
    dir.write("empty.png", "");
    dir.write("b.png", b);
    dir.write("folder/inside.png", a);
    RunSetup setup;
    setup.args = {"show", "a.png", "missing.png", "empty.png", "folder", "b.png"};
    setup.term_program = "kelvane";
    setup.stdout_to_terminal = false;
    setup.cwd = dir.path();
    const RunResult run = run_vistrel(setup);

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "Error: failed to read file: missing.png: no such file\n"
              "Error: failed to read file: empty.png: it is empty\n"
              "Error: failed to read file: folder: it is a folder\n");
    std::vector<std::string> problems;
    EXPECT_EQ(inline_content(run.output.frames, "1", problems), a);
    EXPECT_EQ(inline_content(run.output.frames, "2", problems), b);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_EQ(commands_of(run.output.frames),
              (std::vector<std::string>{"transmit", "data", "place", "transmit", "data", "place"}));
}

}  // namespace
}  // namespace vistrel_test
