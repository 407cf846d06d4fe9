#pragma once
// The picture the image-message tests send and draw: 120 x 100 RGBA whose
// quadrants are red, green, blue and white (top-left, top-right, bottom-left,
// bottom-right), so a probe in each quadrant shows orientation and crop.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murmel_test {

inline constexpr int kQuadrantWidth = 120;
inline constexpr int kQuadrantHeight = 100;

inline std::vector<uint8_t> quadrant_rgba() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kQuadrantWidth * kQuadrantHeight * 4));
    for (int y = 0; y < kQuadrantHeight; ++y) {
        for (int x = 0; x < kQuadrantWidth; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>((y * kQuadrantWidth + x) * 4)];
            const bool right = x >= kQuadrantWidth / 2;
            const bool bottom = y >= kQuadrantHeight / 2;
            p[0] = static_cast<uint8_t>((!bottom && !right) || (bottom && right) ? 255 : 0);
            p[1] = static_cast<uint8_t>(right ? 255 : 0);
            p[2] = static_cast<uint8_t>(bottom ? 255 : 0);
            p[3] = 255;
        }
    }
    return rgba;
}

}  // namespace murmel_test
