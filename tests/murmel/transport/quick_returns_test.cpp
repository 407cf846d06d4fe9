// The dial at once after a session ended on purpose: granted to a peer once a
// window, each further end within it refused and counted, and the count
// handed back once when the window closes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "murmel/transport/discovery/quick_returns.h"

namespace {

using kelvane::plugin::murmel::QuickReturns;
constexpr double kWindow = QuickReturns::kWindowSeconds;

struct Ask {
    uint64_t node;
    double at;
    bool granted;
    size_t refused;
};

struct QuickReturnsCase {
    const char* name;
    std::vector<Ask> asks;
};

class QuickReturnsTable : public testing::TestWithParam<QuickReturnsCase> {};

TEST_P(QuickReturnsTable, GrantsOnceAWindowAndCountsTheRest) {
    QuickReturns returns;
    for (const Ask& ask : GetParam().asks) {
        SCOPED_TRACE(std::to_string(ask.node) + " at " + std::to_string(ask.at));
        const QuickReturns::Verdict verdict = returns.ask(ask.node, ask.at);
        EXPECT_EQ(verdict.granted, ask.granted);
        EXPECT_EQ(verdict.refused, ask.refused);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuickReturnsTable,
    testing::Values(
        QuickReturnsCase{"TheFirstIsGranted", {{1, 0.0, true, 0}}},
        QuickReturnsCase{"AnotherWithinTheWindowIsRefusedAndCounted",
                         {{1, 0.0, true, 0}, {1, 1.0, false, 1}, {1, kWindow - 0.5, false, 2}}},
        // The next grant says how many its window refused.
        QuickReturnsCase{
            "TheWindowCountsFromTheGrant",
            {{1, 5.0, true, 0}, {1, 10.0, false, 1}, {1, 5.0 + kWindow, true, 1}, {1, 6.0 + kWindow, false, 1}}},
        QuickReturnsCase{"EachPeerHasItsOwnWindow", {{1, 0.0, true, 0}, {2, 1.0, true, 0}, {1, 2.0, false, 1}}}),
    [](const testing::TestParamInfo<QuickReturnsCase>& param) { return std::string(param.param.name); });

// A closed window is forgotten; one that refused ends is handed back with
// its count, once.
TEST(QuickReturns, ClosedWindowsAreForgottenAndTheirRefusalsHandedBackOnce) {
    QuickReturns returns;
    EXPECT_TRUE(returns.ask(1, 0.0).granted);
    EXPECT_TRUE(returns.ask(2, 0.0).granted);
    EXPECT_FALSE(returns.ask(2, 1.0).granted);
    EXPECT_FALSE(returns.ask(2, 2.0).granted);
    EXPECT_TRUE(returns.forget_closed(kWindow - 1.0).empty());
    EXPECT_EQ(returns.size(), 2u);

    const std::vector<QuickReturns::Closed> closed = returns.forget_closed(kWindow);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].node, 2u);
    EXPECT_EQ(closed[0].refused, 2u);
    EXPECT_EQ(returns.size(), 0u);
    EXPECT_TRUE(returns.forget_closed(kWindow + 1.0).empty());
    // Forgotten: granted afresh, with nothing left to count.
    const QuickReturns::Verdict again = returns.ask(2, kWindow + 1.0);
    EXPECT_TRUE(again.granted);
    EXPECT_EQ(again.refused, 0u);
}

}  // namespace
