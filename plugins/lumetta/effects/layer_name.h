#pragma once
#include <cstdint>

namespace kelvane::plugin::lumetta {

// The layers of a pane an effect is attached on.
constexpr int32_t kLayerComposite = -1;  // the whole pane
constexpr int32_t kLayerBackground = 0;
constexpr int32_t kLayerContent = 1;
constexpr int32_t kLayerCursor = 2;
constexpr int32_t kLayerScrollbar = 3;

// The word log lines use for a layer: "background", "content", "cursor",
// "scrollbar", "composite", and "unknown" for any other number.
const char* layer_name(int32_t layer);

}  // namespace kelvane::plugin::lumetta
