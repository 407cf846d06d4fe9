#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vistrel_test {

using kelvane::test_support::TempDir;

// `size` bytes that start with `magic` and go on with varied filler.
std::vector<uint8_t> file_bytes(std::string_view magic, size_t size);

// The smallest header that the program takes for a PNG.
inline constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1a\n";

}  // namespace vistrel_test
