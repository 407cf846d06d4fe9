/*
 * Decodes cover bytes with stb_image in two steps. A header read gives the size, so an oversized
 * picture is refused before pixel memory is allocated. A full decode forced to four channels is
 * then copied into an owned vector, and the decoder's buffer is freed. Every failure returns ok
 * false with a text.
 */
#include "rivulo/artwork/artwork_decode.h"

#include <climits>
#include <cstdint>

// The decoder is private to this unit, so that no other library linked into
// the same plug-in can clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace kelvane::plugin::rivulo {
namespace {

ArtworkDecode failure(std::string text) {
    ArtworkDecode decode;
    decode.error = std::move(text);
    return decode;
}

std::string failure_reason() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr && *reason != '\0' ? std::string(reason) : std::string("unknown");
}

std::string too_large(int width, int height, int max_side) {
    return "picture of " + std::to_string(width) + "x" + std::to_string(height) + " is larger than " +
           std::to_string(max_side) + "x" + std::to_string(max_side);
}

}  // namespace

ArtworkDecode decode_artwork(std::string_view bytes, int max_side) {
    // The decoder takes an int length, so input longer than INT_MAX is refused, as is empty input.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return failure("unknown");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());

    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) return failure(failure_reason());
    // With max_side 1000, a 1200x800 picture fails here with "picture of 1200x800 is larger than
    // 1000x1000".
    if (width > max_side || height > max_side) return failure(too_large(width, height, max_side));

    // The last argument asks for four output channels whatever the file holds; `channels` reports
    // the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (pixels == nullptr) return failure(failure_reason());
    // The full decode reports the sizes again and they are checked again; on this path the
    // decoder's buffer must still be freed before returning.
    if (width <= 0 || height <= 0 || width > max_side || height > max_side) {
        stbi_image_free(pixels);
        return failure(width <= 0 || height <= 0 ? std::string("unknown") : too_large(width, height, max_side));
    }
    ArtworkDecode decode;
    decode.ok = true;
    decode.image.width = width;
    decode.image.height = height;
    // Computed in size_t from four-byte pixels: 500x500 gives 1,000,000 bytes.
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    decode.image.pixels.assign(pixels, pixels + size);
    stbi_image_free(pixels);
    return decode;
}

}  // namespace kelvane::plugin::rivulo
