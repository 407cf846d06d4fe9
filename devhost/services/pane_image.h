#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devhost/services/canvas_image.h"

namespace kelvane::devhost {

// A rendered pane or layer, read back as floats whatever the targets held.
struct PaneImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;  // rows top first

    std::array<float, 4> pixel(int x, int y) const;  // x from the left, y from the top
    // True when no channel of any pixel is a NaN or an infinity.
    bool all_finite() const;
    // 8 bits per channel, rounded and clamped (a NaN reads as 0), for a PNG.
    CanvasImage to_canvas_image() const;
};

// Reads a PNG file as 8-bit RGBA. nullopt with a reason when it cannot.
std::optional<CanvasImage> read_png(const std::string& path, std::string* error);

// Pictures of a small terminal session, one per layer (background, content,
// cursor, scrollbar), RGBA rows top first: a dark background, lines of blocky
// text in a few colours, a block cursor after the prompt and a faint
// scrollbar thumb. Enough to see what an effect does.
std::array<std::vector<uint8_t>, 4> sample_terminal_pictures(int width, int height, int cell_width, int cell_height);

}  // namespace kelvane::devhost
