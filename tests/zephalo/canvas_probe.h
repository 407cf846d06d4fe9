#pragma once
#include "devhost/services/canvas_image.h"

namespace kelvane::tests {

// The canvas as the panel builds it, and where a bar of the spectrum lands on it.
inline constexpr int kCanvasWidth = 400;
inline constexpr int kCanvasHeight = 200;

// The middle of bar `index` of `count` across the canvas.
int bar_centre_x(int index, int count);

// How many rows, counted up from the bottom edge, are drawn (not the clear
// colour) without a gap in column x: the height of a bar standing there.
int drawn_height(const devhost::CanvasImage& image, int x);

// True when no pixel of the image differs from the clear colour.
bool blank(const devhost::CanvasImage& image);

}  // namespace kelvane::tests
