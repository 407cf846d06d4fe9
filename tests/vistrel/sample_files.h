#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vistrel_test {

using kelvane::test_support::TempDir;

// `size` bytes that start with `magic` and go on with varied filler. After
// the first bytes of a PNG, JPEG, GIF ("GIF87a", "GIF89a"), BMP or WebP
// ("RIFF") they are a whole picture of that kind as the program checks it,
// the filler in a chunk, segment or block the picture does not show.
std::vector<uint8_t> file_bytes(std::string_view magic, size_t size);

// The smallest header that the program takes for a PNG.
inline constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1a\n";

}  // namespace vistrel_test
