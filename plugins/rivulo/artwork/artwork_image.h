#pragma once
// A decoded cover image and the answer of one artwork fetch.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::plugin::rivulo {

struct ArtworkImage {
    // 4 bytes per pixel (R, G, B, A), rows from the top; width x height x 4 bytes.
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

struct ArtworkCompletion {
    std::string url;  // exactly as requested, before any rewriting
    bool ok = false;
    ArtworkImage image;  // empty unless ok
};

}  // namespace kelvane::plugin::rivulo
