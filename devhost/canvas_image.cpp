/*
 * Reads single pixels from a canvas image held as tightly packed RGBA bytes, and saves such an
 * image as a PNG through stb_image_write.
 */
#include "devhost/canvas_image.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace kelvane::devhost {

std::array<uint8_t, 4> CanvasImage::pixel(int x, int y) const {
    // A point outside the image reads as transparent black rather than failing.
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    // Rows run top to bottom at four bytes a pixel: in a 10-wide image, pixel (2, 1) starts at (1
    // * 10 + 2) * 4 = 48.
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

bool write_png(const std::string& path, const CanvasImage& image, std::string* error) {
    // A buffer whose size disagrees with width and height is refused before stb reads past its
    // end.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        if (error) *error = "no pixels to write";
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace kelvane::devhost
