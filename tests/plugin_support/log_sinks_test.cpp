// Lines of a Logger that go somewhere other than the host: a callback taking
// the level as a number, standard error, or any sink; cut and prefixed as the
// host's lines are.
#include "plugin_support/log_sinks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugin_support/logger.h"
#include "tests/support/stderr_capture.h"

namespace kelvane {
namespace {

using Seen = std::vector<std::pair<int, std::string>>;

std::function<void(int, const char*)> recorder(Seen& seen) {
    return [&seen](int level, const char* line) { seen.emplace_back(level, line); };
}

TEST(LogSinks, ACallbackSinkGetsEachLevelAsANumberAndTheCutLine) {
    Seen seen;
    const Logger log(level_callback_sink(recorder(seen)), 8);
    log.infof("n=%d", 1);
    log.warnf("%s", "warning");
    log.errorf("%s", "error!!!");
    log.writef(log_level_from_int(7), "%s", "x");
    log.info("plain");
    // 8 bytes hold 7 of text; "\xC3\xA9" (é) would end at byte 8, so it goes.
    log.warnf("abcdef%s", "\xC3\xA9");
    EXPECT_EQ(seen, (Seen{{0, "n=1"}, {1, "warning"}, {2, "error!!"}, {2, "x"}, {0, "plain"}, {1, "abcdef"}}));
}

TEST(LogSinks, ASubLoggersTagCountsAgainstTheBuffer) {
    Seen seen;
    const Logger log = Logger(level_callback_sink(recorder(seen)), 12).sub("[tag] ");
    log.infof("%s", "hello");
    log.infof("%s", "hello world");
    EXPECT_EQ(seen, (Seen{{0, "[tag] hello"}, {0, "[tag] hello"}}));
}

TEST(LogSinks, NoCallbackLogsNothing) {
    const Logger log(level_callback_sink({}));
    log.infof("%s", "nowhere");  // must not call through an empty function
    EXPECT_EQ(log.line("kept"), "kept");
}

TEST(LogSinks, StandardErrorGetsThePrefixAndOneLineEach) {
    test_support::StderrCapture err;
    const Logger log(stderr_log_sink("[probe] "), 6);
    log.infof("%d", 12345678);
    log.error("two");
    EXPECT_EQ(err.text(), "[probe] 12345\n[probe] two\n");
}

TEST(LogSinks, AnyLengthWhenNoBufferIsGiven) {
    std::vector<std::string> lines;
    const Logger log([&](LogLevel, const std::string& line) { lines.push_back(line); });
    const std::string long_text(3000, 'q');
    log.warnf("%s!", long_text.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], long_text + "!");
}

}  // namespace
}  // namespace kelvane
