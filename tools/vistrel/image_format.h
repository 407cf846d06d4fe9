#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::vistrel {

// The format name the terminal expects, judged from the first bytes only:
// "png", "jpeg", "gif", "bmp" or "webp"; empty for anything else, which is
// no picture the terminal can show.
std::string_view detect_image_format(const uint8_t* bytes, size_t count);

}  // namespace kelvane::vistrel
