#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::vistrel {

// Why a file is not shown when it is none of the formats the terminal knows.
inline constexpr const char* kNotAPicture = "it is not a PNG, JPEG, GIF, BMP or WebP picture";

// The format name the terminal expects, judged from the first bytes only:
// "png", "jpeg", "gif", "bmp" or "webp"; empty for anything else, which is
// no picture the terminal can show.
std::string_view detect_image_format(const uint8_t* bytes, size_t count);

}  // namespace kelvane::vistrel
