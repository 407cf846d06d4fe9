#pragma once
// Decoding of cover image bytes into RGBA pixels, on the artwork workers.

#include <string>
#include <string_view>

#include "rivulo/artwork/artwork_image.h"

namespace kelvane::plugin::rivulo {

struct ArtworkDecode {
    bool ok = false;
    ArtworkImage image;  // when ok: width and height above 0
    std::string error;   // the decoder's reason, a size refusal, or "unknown"
};

// Reads the picture's size first and refuses one wider or taller than
// `max_side` pixels before any pixel memory is taken.
[[nodiscard]] ArtworkDecode decode_artwork(std::string_view bytes, int max_side);

}  // namespace kelvane::plugin::rivulo
