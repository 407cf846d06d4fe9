/*
 * Reads back a rendered canvas: the column where bar index of count stands, how tall an unbroken
 * drawn run rises from the bottom row, and whether any pixel at all is drawn.
 */
#include "tests/zephalo/canvas_probe.h"

namespace kelvane::tests {
namespace {

// The development host clears canvases to opaque black.
bool drawn(const std::array<uint8_t, 4>& px) {
    return px[0] > 2 || px[1] > 2 || px[2] > 2;
}

}  // namespace

int bar_centre_x(int index, int count) {
    const double slot = static_cast<double>(kCanvasWidth) / count;
    // With 64 bars over 400 pixels each slot is 6.25 wide, so bar 1 lands at 6.25 + 2.81 = 9.06,
    // truncated to 9.
    return static_cast<int>(slot * index + slot * 0.45);
}

int drawn_height(const devhost::CanvasImage& image, int x) {
    int rows = 0;
    for (int y = image.height - 1; y >= 0 && drawn(image.pixel(x, y)); --y) ++rows;
    return rows;
}

bool blank(const devhost::CanvasImage& image) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (drawn(image.pixel(x, y))) return false;
        }
    }
    return true;
}

}  // namespace kelvane::tests
