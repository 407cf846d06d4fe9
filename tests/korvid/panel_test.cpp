// The panel on the stand-in's effect chain: what it shows and what each
// action asks of the host.
#include <gmock/gmock.h>

#include "korvid/korvid_fixture.h"

namespace kelvane::plugin::korvid::testing {
namespace {

using ::testing::ElementsAre;

class PanelTest : public KorvidTest {};

TEST_F(PanelTest, TreeDump) {
    open_korvid();
    std::cout << devhost::dump_panel(host(), first_panel());
}

}  // namespace
}  // namespace kelvane::plugin::korvid::testing
