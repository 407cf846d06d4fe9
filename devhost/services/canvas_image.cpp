#include "devhost/services/canvas_image.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvane::devhost {
namespace {

struct PngSink {
    FILE* file;
    int errno_value = 0;  // of the first failed write
};

void write_chunk(void* context, void* data, int size) {
    auto* sink = static_cast<PngSink*>(context);
    if (sink->errno_value != 0 || size <= 0) return;
    if (std::fwrite(data, 1, static_cast<size_t>(size), sink->file) != static_cast<size_t>(size)) {
        sink->errno_value = errno != 0 ? errno : EIO;
    }
}

}  // namespace

std::array<uint8_t, 4> CanvasImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

bool write_png(const std::string& path, const CanvasImage& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        if (error) *error = "no pixels to write";
        return false;
    }
    // Opened here rather than by stb, so a failure can say why.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    PngSink sink{file};
    int encoded =
        stbi_write_png_to_func(write_chunk, &sink, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    int write_errno = sink.errno_value;
    if (std::fclose(file) != 0 && write_errno == 0) write_errno = errno;
    if (!encoded || write_errno != 0) {
        if (error) {
            *error = "cannot write " + path + ": " + (write_errno ? std::strerror(write_errno) : "encoding failed");
        }
        return false;
    }
    return true;
}

}  // namespace kelvane::devhost
