/*
 * Makes a small JPEG preview of an image attachment in the blob store and stores it as a blob
 * linked to its source. make_preview returns an existing preview when there is one, else checks
 * the source record and its mime type, decodes with decode_image_file, shrinks with
 * fit_preview_size into a buffer from the injected allocator, writes the JPEG to a private file
 * under temp_dir_, hands that file to store_preview and deletes it. Each failure comes back as a
 * PreviewResult with ok false and a short error text.
 */
#include "murmel/app/preview_generator.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/private_file.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace kelvane::plugin::murmel {

namespace {

PreviewResult failed(const char* error) {
    PreviewResult result;
    result.error = error;
    return result;
}

// Write callback for stbi_write_jpg_to_func: the context is the file make_preview opened, and each
// chunk the encoder emits is appended to it in order.
void append_to_file(void* context, void* data, int size) {
    auto* file = static_cast<std::FILE*>(context);
    if (size > 0) std::fwrite(data, 1, static_cast<size_t>(size), file);
}

}  // namespace

bool decode_image_file(const std::string& path, DecodedImage& out) {
    out = DecodedImage{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    // stbi_info_from_file reads the header and moves the file position, so the position is saved
    // here and restored before the full decode reads from the same place.
    const long start = std::ftell(file);
    const bool known = stbi_info_from_file(file, &width, &height, &channels) != 0;
    std::fseek(file, start, SEEK_SET);
    // The product is taken in 64 bits, so 50000 x 50000 (2.5 billion) cannot wrap around before it
    // is compared with the 40 million limit.
    if (!known || width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * static_cast<int64_t>(height) > kMaxDecodedPixels) {
        std::fclose(file);
        return false;
    }
    // The decoder's buffer is kept as it is: no copy, so no allocation that
    // could fail after decoding.
    PixelBuffer pixels(stbi_load_from_file(file, &width, &height, &channels, 4));
    std::fclose(file);
    // Asking for 4 channels gives RGBA whatever the file holds; width and height are checked again
    // because the load call writes them anew.
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return true;
}

// Example: 1000 x 500 gives scale min(0.22, 0.32) = 0.22, so 220 x 110; an image of 10000 x 10
// would floor to height 0 and is kept at 1.
void fit_preview_size(int32_t width, int32_t height, int32_t& out_width, int32_t& out_height) {
    out_width = width;
    out_height = height;
    if (width <= kPreviewMaxWidth && height <= kPreviewMaxHeight) return;
    const float scale = std::min(static_cast<float>(kPreviewMaxWidth) / static_cast<float>(width),
                                 static_cast<float>(kPreviewMaxHeight) / static_cast<float>(height));
    out_width = std::max(1, static_cast<int32_t>(std::floor(static_cast<float>(width) * scale)));
    out_height = std::max(1, static_cast<int32_t>(std::floor(static_cast<float>(height) * scale)));
}

// The path is kept even when the folder cannot be made, so later previews try it and fail when the
// file is created.
bool PreviewGenerator::set_temp_dir(const std::string& path, std::string* error) {
    temp_dir_ = path;
    return platform::make_private_dir(path, error);
}

PreviewResult PreviewGenerator::make_preview(BlobStore& store, uint64_t source) const {
    // A linked preview whose record comes back with id 0 is not trusted; a new preview is made
    // instead.
    if (store.has_preview(source)) {
        const BlobRecord existing = store.preview_of(source);
        if (existing.id != 0) {
            PreviewResult result;
            result.ok = true;
            result.preview_blob_id = existing.id;
            result.width = existing.width;
            result.height = existing.height;
            return result;
        }
    }
    const BlobRecord record = store.get(source);
    if (record.id == 0) return failed("source blob not found");
    if (!blob_usable(record)) return failed("blob not available");
    // Only the record's mime type is checked here; the decoder still reads the actual bytes.
    if (record.mime_type != "image/png" && record.mime_type != "image/jpeg" && record.mime_type != "image/gif")
        return failed("not a previewable mime type");

    DecodedImage image;
    if (!decode_image_file(record.local_path, image)) return failed("stbi_load failed");
    if (image.width <= 0 || image.height <= 0) return failed("invalid image dimensions");

    int32_t width = 0;
    int32_t height = 0;
    fit_preview_size(image.width, image.height, width, height);
    PixelBuffer resized;
    const uint8_t* pixels = image.pixels.get();
    // Only a changed size needs a resize buffer, at most 220 x 160 x 4 = 140800 bytes; otherwise
    // the decoded pixels are encoded as they are.
    if (width != image.width || height != image.height) {
        resized.reset(static_cast<uint8_t*>(allocate_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u)));
        if (resized == nullptr) return failed("malloc failed for resize buffer");
        stbir_resize_uint8(image.pixels.get(), image.width, image.height, 0, resized.get(), width, height, 0, 4);
        pixels = resized.get();
    }

    // The name depends only on the source id, so each source has one fixed temporary path.
    const std::string temp_path = temp_dir_ + "/preview_" + std::to_string(source) + ".jpg";
    // One left behind by an earlier run that ended mid-write is replaced.
    std::remove(temp_path.c_str());
    std::FILE* out = platform::create_private_file(temp_path);
    if (out == nullptr) return failed("stbi_write_jpg failed");
    const int written = stbi_write_jpg_to_func(&append_to_file, out, width, height, 4, pixels, 80);
    // Buffered bytes reach the file only on close, so a failed close counts as a failed write.
    const bool closed = std::fclose(out) == 0;
    if (written == 0 || !closed) return failed("stbi_write_jpg failed");

    const uint64_t preview = store.store_preview(source, temp_path, "image/jpeg", width, height);
    // The temporary file is removed whether store_preview succeeded or not.
    std::remove(temp_path.c_str());
    if (preview == 0) return failed("create_preview_blob failed");
    PreviewResult result;
    result.ok = true;
    result.preview_blob_id = preview;
    result.width = width;
    result.height = height;
    return result;
}

}  // namespace kelvane::plugin::murmel
