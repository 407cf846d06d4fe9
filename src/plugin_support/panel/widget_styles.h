#pragma once
// The style numbers the host's labels and buttons take, by name.
#include <cstdint>

namespace kelvane::styles {

// create_label
inline constexpr int32_t kLabelPlain = 0;
inline constexpr int32_t kLabelTitle = 1;
inline constexpr int32_t kLabelMuted = 3;
// create_button
inline constexpr int32_t kButtonPrimary = 0;
inline constexpr int32_t kButtonSecondary = 1;
inline constexpr int32_t kButtonSmall = 2;

}  // namespace kelvane::styles
