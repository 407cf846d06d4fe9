#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::vistrel {

// The format name the terminal expects, judged from the first bytes only:
// "png", "jpeg", "gif", "bmp" or "webp"; anything unrecognised is sent as "png".
std::string_view detect_image_format(const uint8_t* bytes, size_t count);

}  // namespace kelvane::vistrel
