/*
 * Converts rendered float RGBA pane images into 8-bit canvas images, loads PNG files as RGBA
 * canvas images through stb_image, and draws a sample terminal as four RGBA layers: an opaque
 * background, rows of block glyphs, a cursor block and a translucent scrollbar. The sample uses a
 * fixed integer mixing function, so the same sizes always give the same pictures.
 */
#include "devhost/services/pane_image.h"

// Static: the tests link their own copy of the decoder.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <algorithm>
#include <cmath>

namespace kelvane::devhost {

std::array<float, 4> PaneImage::pixel(int x, int y) const {
    // Rows-first offset of four floats per pixel, e.g. width 320 and (2, 1) give (320 + 2) * 4 =
    // 1288; x and y are used unchecked, so they must lie inside the image.
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

bool PaneImage::all_finite() const {
    return std::all_of(rgba.begin(), rgba.end(), [](float v) { return std::isfinite(v); });
}

CanvasImage PaneImage::to_canvas_image() const {
    CanvasImage out;
    out.width = width;
    out.height = height;
    out.rgba.reserve(rgba.size());
    for (float channel : rgba) {
        // NaN becomes 0 and other values clamp to [0, 1] before rounding: 0.5 gives 128, 1.7 gives
        // 255, minus infinity gives 0.
        float v = std::isnan(channel) ? 0.0f : std::clamp(channel, 0.0f, 1.0f);
        out.rgba.push_back(static_cast<uint8_t>(std::lround(v * 255.0f)));
    }
    return out;
}

std::optional<CanvasImage> read_png(const std::string& path, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes any PNG arrive as RGBA, so the copy below can assume w*h*4
    // bytes; the buffer is freed once copied.
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        if (error) *error = "cannot read " + path + " as PNG: " + stbi_failure_reason();
        return std::nullopt;
    }
    CanvasImage image;
    image.width = w;
    image.height = h;
    image.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return image;
}

namespace {

// A small, fixed pseudo-random sequence, so the sample looks the same everywhere.
uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

void put(std::vector<uint8_t>& layer, int width, int x, int y, std::array<uint8_t, 4> c) {
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    for (size_t i = 0; i < 4; ++i) layer[at + i] = c[i];
}

}  // namespace

std::array<std::vector<uint8_t>, 4> sample_terminal_pictures(int width, int height, int cell_width, int cell_height) {
    std::array<std::vector<uint8_t>, 4> layers;
    size_t bytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4;
    for (auto& l : layers) l.assign(bytes, 0);
    // Layers stay zero-filled (transparent) for an empty size or a non-positive cell size, which
    // also keeps the divisions below from dividing by zero.
    if (bytes == 0 || cell_width <= 0 || cell_height <= 0) return layers;

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) put(layers[0], width, x, y, {18, 22, 30, 255});
    }

    constexpr std::array<std::array<uint8_t, 4>, 4> kInk = {
        {{200, 210, 220, 255}, {120, 220, 140, 255}, {250, 200, 90, 255}, {110, 170, 250, 255}}};
    // For 320x200 with 8x16 cells: 40 columns, 12 rows and 10 text rows, leaving the last two rows
    // blank; at least one text row is drawn.
    int columns = width / cell_width;
    int rows = height / cell_height;
    int text_rows = std::max(rows - 2, 1);
    int cursor_row = 0, cursor_col = 0;
    for (int row = 0; row < text_rows; ++row) {
        uint32_t h = mix(static_cast<uint32_t>(row) * 2654435761U + 17U);
        // Every fourth row gets a short line of 2 to 13 cells in the second ink; other rows take 0
        // to columns cells.
        int length =
            row % 4 == 0 ? 2 + static_cast<int>(h % 12) : static_cast<int>(h % static_cast<uint32_t>(columns + 1));
        length = std::min(length, columns);
        const auto& ink = kInk[row % 4 == 0 ? 1 : (h >> 8) % kInk.size()];
        for (int col = 0; col < length; ++col) {
            uint32_t glyph = mix(h ^ static_cast<uint32_t>(col * 7919));
            if (glyph % 7 == 0) continue;  // a blank between words
            // A 5 x 7 block pattern inside the cell, with a margin like a font's.
            for (int gy = 0; gy < 7; ++gy) {
                for (int gx = 0; gx < 5; ++gx) {
                    // Bit (gy*5 + gx) % 31 of the glyph fills a block, so the 35 blocks wrap
                    // around 31 bits.
                    if (!((glyph >> ((gy * 5 + gx) % 31)) & 1U)) continue;
                    // With 8-pixel cells the five blocks start at 1, 2, 3, 4 and 5 and end at 7,
                    // each 1 pixel wide except the last at 2.
                    int x0 = col * cell_width + 1 + gx * (cell_width - 2) / 5;
                    int x1 = col * cell_width + 1 + (gx + 1) * (cell_width - 2) / 5;
                    int y0 = row * cell_height + 2 + gy * (cell_height - 4) / 7;
                    int y1 = row * cell_height + 2 + (gy + 1) * (cell_height - 4) / 7;
                    for (int y = y0; y < y1 && y < height; ++y) {
                        for (int x = x0; x < x1 && x < width; ++x) put(layers[1], width, x, y, ink);
                    }
                }
            }
        }
        cursor_row = row;
        // The cursor sits on the last text row, one cell past its text, at most in the last
        // column.
        cursor_col = std::min(length + 1, columns - 1);
    }

    for (int y = cursor_row * cell_height; y < (cursor_row + 1) * cell_height && y < height; ++y) {
        for (int x = cursor_col * cell_width; x < (cursor_col + 1) * cell_width && x < width; ++x) {
            put(layers[2], width, x, y, {235, 235, 235, 220});
        }
    }

    // A bar at least 3 pixels wide, 2 pixels from the right edge, from 1/8 to 1/2 of the height;
    // the x check covers panes narrower than the bar.
    int bar = std::max(width / 160, 3);
    for (int y = height / 8; y < height / 2; ++y) {
        for (int x = width - bar - 2; x < width - 2; ++x) {
            if (x >= 0) put(layers[3], width, x, y, {200, 200, 210, 77});
        }
    }
    return layers;
}

}  // namespace kelvane::devhost
