#pragma once
// Small JPEG previews of image attachments, kept in the attachment store as
// blobs of their own and linked to their source. Host thread only.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "murmel/store/blob_store.h"

namespace kelvane::plugin::murmel {

inline constexpr int32_t kPreviewMaxWidth = 220;
inline constexpr int32_t kPreviewMaxHeight = 160;
// Images come from peers: anything larger is refused before its pixels are
// decoded, so a small file cannot make the host thread allocate gigabytes.
inline constexpr int64_t kMaxDecodedPixels = 40'000'000;

struct PreviewResult {
    bool ok = false;
    uint64_t preview_blob_id = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string error;
};

// Pixels in a buffer from malloc (the decoder's own, or a resize buffer).
struct FreePixels {
    void operator()(uint8_t* pixels) const { std::free(pixels); }
};
using PixelBuffer = std::unique_ptr<uint8_t[], FreePixels>;

// Where a resize buffer comes from: malloc, or in tests one that fails.
using PixelAllocator = void* (*)(size_t bytes);

// Decodes an image file into 8-bit RGBA rows (top row first), refusing
// images beyond kMaxDecodedPixels. Empty on failure.
struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    PixelBuffer pixels;  // width * height * 4 bytes, as the decoder made them
};
[[nodiscard]] bool decode_image_file(const std::string& path, DecodedImage& out);

// The size a preview of width x height gets: fitted inside 220 x 160, never grown.
void fit_preview_size(int32_t width, int32_t height, int32_t& out_width, int32_t& out_height);

class PreviewGenerator {
public:
    explicit PreviewGenerator(PixelAllocator allocate = &std::malloc) : allocate_(allocate) {}

    // Where previews are written before they enter the store; the folder
    // (and any missing folder above it) is made readable only by the user.
    // False, with the reason in `error` when given, when it cannot be made:
    // every preview then fails.
    [[nodiscard]] bool set_temp_dir(const std::string& path, std::string* error = nullptr);
    const std::string& temp_dir() const { return temp_dir_; }

    [[nodiscard]] PreviewResult make_preview(BlobStore& store, uint64_t source_blob_id) const;

private:
    PixelAllocator allocate_;
    std::string temp_dir_;
};

}  // namespace kelvane::plugin::murmel
