#pragma once
#include <cstdint>

#include "rivulo/model/video_frame.h"

struct AVFrame;
struct SwsContext;

namespace kelvane::plugin::rivulo {

// Decoded pictures to tightly packed RGBA at their own size. A picture whose
// size or pixel format differs from the previous one (a resolution switch in
// an adaptive stream) gets a converter built for it, so no row is read or
// written beyond its buffer.
class VideoConverter {
public:
    VideoConverter() = default;
    ~VideoConverter();
    VideoConverter(const VideoConverter&) = delete;
    VideoConverter& operator=(const VideoConverter&) = delete;

    // Builds the converter for a first size and format (checked at open).
    [[nodiscard]] bool prepare(int32_t width, int32_t height, int pixel_format);
    // Fills out.pixels, out.width and out.height; reuses out.pixels' storage
    // when it already has the right size. False when the picture cannot be
    // converted (invalid size or format).
    [[nodiscard]] bool convert(const AVFrame& picture, VideoFrame& out);
    void reset();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int rebuilds() const { return rebuilds_; }  // converters built since the last reset

private:
    SwsContext* context_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int format_ = -1;
    int rebuilds_ = 0;
};

}  // namespace kelvane::plugin::rivulo
