/*
 * Makes synthetic RGBA test pictures and encodes and decodes them with the stb image libraries,
 * which are compiled into this file with static linkage. Both encoders write through append_bytes
 * into a string, and decode_reference converts decodable bytes back to four channels.
 */
#include "tests/rivulo/support/test_images.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// GCC's optimiser follows stb's memory reader into a context field it cannot
// see being set and warns; the library fills it before any read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace rivulo_testkit {
namespace {

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

TestPicture make_test_picture(int width, int height) {
    TestPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red ramps from 0 at the left edge to 255 at the right: for width 5, x = 2 gives
            // 2*255/4 = 127. A single column divides by 1 and stays 0.
            picture.rgba[at++] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            picture.rgba[at++] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            // Blue wraps every 256 steps of x*7+y*13. Alpha is 255 minus the low six bits of x+y,
            // so it stays between 192 and 255.
            picture.rgba[at++] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            picture.rgba[at++] = static_cast<uint8_t>(255 - ((x + y) & 0x3F));
        }
    }
    return picture;
}

std::string encode_png(const TestPicture& picture) {
    std::string out;
    stbi_write_png_to_func(append_bytes, &out, picture.width, picture.height, 4, picture.rgba.data(),
                           picture.width * 4);
    return out;
}

std::string encode_jpeg(const TestPicture& picture, int quality) {
    std::string out;
    // JPEG has no alpha channel, so stb drops the fourth component when writing.
    stbi_write_jpg_to_func(append_bytes, &out, picture.width, picture.height, 4, picture.rgba.data(), quality);
    return out;
}

TestPicture decode_reference(const std::string& bytes) {
    TestPicture picture;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                              &picture.width, &picture.height, &channels, 4);
    // Undecodable bytes give a default-built picture.
    if (pixels == nullptr) return TestPicture{};
    picture.rgba.assign(pixels, pixels + static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
    stbi_image_free(pixels);
    return picture;
}

}  // namespace rivulo_testkit
