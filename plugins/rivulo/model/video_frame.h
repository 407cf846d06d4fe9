#pragma once
#include <cstdint>
#include <vector>

namespace kelvane::plugin::rivulo {

// One decoded picture: RGBA, 4 bytes a pixel, rows top first, no padding.
struct VideoFrame {
    std::vector<uint8_t> pixels;
    double pts_s = 0.0;  // presentation time, seconds from the start of the stream
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace kelvane::plugin::rivulo
