// The probe against a terminal that answers late, in pieces, at length, or
// not at all: an answer is taken whole up to 1024 bytes, the terminal's mode
// comes back, and nothing of a usual answer is left for the shell.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/vistrel/fake_terminal.h"
#include "tests/vistrel/sample_files.h"

namespace vistrel_test {
namespace {

struct ProbeCase {
    const char* name;
    std::vector<ReplyPiece> reply;
    bool detected;
    size_t left_unread = 0;  // bytes of the answer beyond what is ever read
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, TakesTheWholeAnswerAndRestoresTheMode) {
    const ProbeCase& c = GetParam();
    RunSetup setup;
    setup.args = {"--query"};
    setup.reply = c.reply;
    const RunResult run = run_vistrel(setup);

    ASSERT_TRUE(run.query_seen);
    EXPECT_EQ(run.exit_code, c.detected ? 0 : 1);
    EXPECT_EQ(run.output.text, c.detected ? "Kelvane graphics protocol supported\n" : "");
    EXPECT_EQ(run.err, c.detected ? ""
                                  : "Kelvane terminal not detected\nTERM_PROGRAM is not set, and the terminal did "
                                    "not answer the graphics query. Run vistrel in a Kelvane terminal session.\n");
    EXPECT_EQ(commands_of(run.output.frames), std::vector<std::string>{"query"});
    // While waiting, input is neither line-buffered nor echoed.
    EXPECT_EQ(run.mode_at_query.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    std::string answer;
    for (const ReplyPiece& piece : c.reply) answer += piece.bytes;
    // What is left is the end of the answer, as it came.
    EXPECT_EQ(run.unread_input, answer.substr(answer.size() - c.left_unread));
}

std::string long_answer(size_t size) {
    return "\x1b]800;" + std::string(size, 'x') + "\x1b\\";
}

// Long answers arrive whole before the terminal mode is restored (they fit
// the terminal's input queue), so nothing of them is echoed.

const ProbeCase kProbeCases[] = {
    {"AnswerAtOnce", {{0, "\x1b]800;status=ok\x1b\\"}}, true},
    {"AnswerAfterADelay", {{10, "\x1b]800;status=ok\x1b\\"}}, true},
    // Bytes that are not the protocol's answer: a key pressed, or the
    // end-of-file character `script` sends when its input ends.
    {"SingleByte", {{0, "y"}}, false},
    {"EndOfFileCharacter", {{0, "\x04"}}, false},
    {"AnswerEndedByBell", {{0, "\x1b]800;status=ok\a"}}, true},
    {"AnswerInPieces", {{0, "\x1b]800;sta"}, {10, "tus=o"}, {10, "k\x1b\\"}}, true},
    {"AnswerOfTheMostThatIsRead", {{0, long_answer(1024 - 8)}}, true},
    {"AnswerLongerThanTheMostThatIsRead", {{0, long_answer(3000)}}, true, 3008 - 1024},
    {"LongAnswerInPieces",
     {{0, long_answer(1500).substr(0, 700)}, {10, long_answer(1500).substr(700)}},
     true,
     1508 - 1024},
    {"NoAnswer", {}, false},
};

INSTANTIATE_TEST_SUITE_P(Vistrel, Probe, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& p) { return std::string(p.param.name); });

class ProbeSignal : public ::testing::TestWithParam<int> {};

// A signal while the probe holds the terminal in raw mode: the mode comes
// back and the signal still ends the program as it would have.
TEST_P(ProbeSignal, RestoresTheModeAndEndsByTheSignal) {
    RunSetup setup;
    setup.args = {"--query"};
    setup.signal_on_query = GetParam();
    const RunResult run = run_vistrel(setup);

    ASSERT_TRUE(run.query_seen);
    EXPECT_EQ(run.mode_at_query.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(run.end_signal, GetParam());
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
}

INSTANTIATE_TEST_SUITE_P(Vistrel, ProbeSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(sigabbrev_np(p.param)); });

TEST(ProbeAndShow, ImagesFollowTheAnsweredProbeOnACleanTerminal) {
    const TempDir dir;
    RunSetup setup;
    setup.args = {"show", "--inline", dir.write("a.gif", file_bytes("GIF89a", 5000))};
    setup.reply = {{0, "\x1b]800;sta"}, {10, "tus=ok\x1b\\"}};
    const RunResult run = run_vistrel(setup);

    EXPECT_EQ(run.exit_code, 0);
    ASSERT_GE(run.output.frames.size(), 4u);
    EXPECT_EQ(run.output.frames.front().command(), "query");
    std::vector<std::string> problems;
    EXPECT_FALSE(inline_content(run.output.frames, "1", problems).empty());
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_TRUE(same_mode(run.mode_after, run.mode_before));
    EXPECT_EQ(run.unread_input, "");
}

}  // namespace
}  // namespace vistrel_test
