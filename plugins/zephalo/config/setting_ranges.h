#pragma once
// The ranges the panel's sliders and the step commands keep a setting within.
// A saved state is held to them too, so that a restored pane never holds a
// value its Settings dialog cannot show.

namespace kelvane::plugin::zephalo {

struct SettingRange {
    float lo;
    float hi;
};

inline constexpr SettingRange kSmoothingRange{0.5f, 60.0f};
inline constexpr SettingRange kBarOpacityRange{0.1f, 1.0f};
inline constexpr SettingRange kPeakGravityRange{0.0f, 10.0f};
inline constexpr SettingRange kLineThicknessRange{0.5f, 20.0f};

}  // namespace kelvane::plugin::zephalo
