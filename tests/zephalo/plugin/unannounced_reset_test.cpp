// A host that cannot tell the panel its GL context was replaced: the first
// draw in a context that knows neither the program nor the buffer makes them
// again, and draws what it drew before.
#include <gtest/gtest.h>

#include "devhost/core/host_table.h"
#include "tests/zephalo/canvas_probe.h"
#include "tests/zephalo/zephalo_fixture.h"

namespace kelvane::tests {
namespace {

class UnannouncedReset : public ZephaloTest {};

TEST_F(UnannouncedReset, TheFirstDrawInAContextWithoutTheObjectsMakesThemAgain) {
    if (!host().gl().context()) GTEST_SKIP() << host().gl().error();
    constexpr size_t kContextResetNotice = 135;
    start({}, [](KelvaneHostTable& t) { devhost::null_table_entry(t, kContextResetNotice); });
    host().frames().run(4, kToneFrame);
    const CanvasImage before = draw();
    ASSERT_FALSE(blank(before));

    std::string error;
    ASSERT_TRUE(host().gl().replace(&error)) << error;
    for (int frame = 0; frame < 2; ++frame) {
        const CanvasImage after = draw();
        EXPECT_TRUE(after.rgba == before.rgba) << "draw " << frame << " after the reset";
        for (const Fault& f : host().faults().take()) ADD_FAILURE() << "draw " << frame << ": " << describe(f);
    }
}

}  // namespace
}  // namespace kelvane::tests
