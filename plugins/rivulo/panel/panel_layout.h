#pragma once
// The player panel's fixed shape: the order of its providers and the sizes and
// gaps of its widget tree, each named once.
#include <array>
#include <cstdint>

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

// The sidebar's provider buttons, the cycle of the browse provider and the
// dropdown's choices, top to bottom.
inline constexpr std::array<ProviderKind, 4> kPanelProviderOrder = {ProviderKind::spotify, ProviderKind::youtube,
                                                                    ProviderKind::soundcloud, ProviderKind::twitch};

namespace panel_layout {

// Gaps between the children of a column or row, in pixels.
inline constexpr int32_t kWideGap = 8;
inline constexpr int32_t kNarrowGap = 6;
inline constexpr int32_t kTightGap = 2;
// The media canvas' requested size.
inline constexpr int32_t kCanvasSide = 320;
// The sidebar's width: at least, at first, at most.
inline constexpr int32_t kSidebarMinWidth = 160;
inline constexpr int32_t kSidebarWidth = 220;
inline constexpr int32_t kSidebarMaxWidth = 320;
inline constexpr int32_t kVolumeBoxWidth = 140;
inline constexpr int32_t kFreeHeight = -1;  // a sized box's height left to its content
inline constexpr int32_t kHorizontal = 0;   // a separator's orientation
inline constexpr int32_t kHeaderHeight = 78;
inline constexpr int32_t kFooterHeight = 108;
// Slider steps: the seek bar's and the volume's.
inline constexpr float kSeekSliderStep = 0.001f;
inline constexpr float kVolumeSliderStep = 0.01f;
// Both sliders run over a fraction.
inline constexpr float kSliderMin = 0.0f;
inline constexpr float kSliderMax = 1.0f;
inline constexpr int32_t kListStyle = 1;

}  // namespace panel_layout
}  // namespace kelvane::plugin::rivulo
