#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::devhost {

// Pixels read back from a canvas: RGBA, 8 bits each, rows top first.
struct CanvasImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    std::array<uint8_t, 4> pixel(int x, int y) const;  // x from the left, y from the top
};

// Writes the image as a PNG file. False with a reason on failure.
[[nodiscard]] bool write_png(const std::string& path, const CanvasImage& image, std::string* error);

}  // namespace kelvane::devhost
