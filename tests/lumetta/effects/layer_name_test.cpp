// The words the log and the host use for each layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "lumetta/effects/layer_name.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

TEST(LayerName, WordsForEachLayer) {
    const std::pair<int32_t, const char*> table[] = {{-1, "composite"}, {0, "background"}, {1, "content"},
                                                     {2, "cursor"},     {3, "scrollbar"},  {4, "unknown"},
                                                     {-2, "unknown"}};
    for (auto [layer, word] : table) EXPECT_STREQ(layer_name(layer), word) << layer;
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
