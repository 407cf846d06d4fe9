// The host's texts as the panel fetches them: a length the host reports is
// checked before anything is allocated for it.
#include <gmock/gmock.h>

#include <cstdint>

#include "korvid/korvid_fixture.h"

namespace kelvane::plugin::korvid::testing {
namespace {

using devhost::LogBook;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HostTextTest : public KorvidTest {
protected:
    std::vector<std::string> korvid_errors() {
        std::vector<std::string> out;
        for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
            if (l.source == "korvid" && l.level == devhost::LogLevel::error) out.push_back(l.message);
        }
        return out;
    }
};

TEST_F(HostTextTest, AChainLengthPastAnyRealTextIsRefusedAndSaid) {
    chain().report_chain_length(INT32_MAX);
    Plugin& p = open_korvid();
    EXPECT_EQ(chain().reads().chain, 1) << "only the length was asked for";
    EXPECT_THAT(list_rows(), IsEmpty());
    EXPECT_THAT(korvid_errors(),
                ElementsAre("The host's effect chain is too large: 2147483647 bytes (at most 16777216 are read)"));

    // The host and the panel go on: once the host reports a sane length, the
    // panel's next action shows the chain.
    chain().report_chain_length(std::nullopt);
    ASSERT_TRUE(add_effect(1));
    frame();
    EXPECT_THAT(list_rows(), ElementsAre(">3 Equalizer ON", "1 Equalizer ON", "2 Compressor ON"));
    EXPECT_EQ(p.state(), devhost::PluginState::running);
}

}  // namespace
}  // namespace kelvane::plugin::korvid::testing
