#include "vistrel/image_format.h"

#include <cstring>

namespace kelvane::vistrel {
namespace {

bool starts_with(const uint8_t* bytes, size_t count, const char* magic) {
    const size_t length = std::strlen(magic);
    return count >= length && std::memcmp(bytes, magic, length) == 0;
}

}  // namespace

std::string_view detect_image_format(const uint8_t* bytes, size_t count) {
    if (count >= 8 && bytes[0] == 0x89) return "png";
    if (count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return "jpeg";
    if (starts_with(bytes, count, "GIF8")) return "gif";
    if (starts_with(bytes, count, "BM")) return "bmp";
    if (starts_with(bytes, count, "RIFF")) return "webp";
    // Sent on as a picture, a text file or an archive would leave the person
    // with a blank space and no reason.
    return {};
}

}  // namespace kelvane::vistrel
