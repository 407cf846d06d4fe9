/*
 * Converts decoded frames to packed RGBA through one swscale context. The context is kept while
 * frames keep the same size and pixel format, and rebuilt when either changes. convert prepares
 * the context for each frame, sizes the output buffer and scales every row in one call; reset
 * frees the context and clears the cached size, format and rebuild count.
 */
#include "rivulo/player/video_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace kelvane::plugin::rivulo {

VideoConverter::~VideoConverter() {
    reset();
}

void VideoConverter::reset() {
    sws_freeContext(context_);
    context_ = nullptr;
    width_ = height_ = 0;
    format_ = -1;
    rebuilds_ = 0;
}

bool VideoConverter::prepare(int32_t width, int32_t height, int pixel_format) {
    if (context_ && width == width_ && height == height_ && pixel_format == format_) return true;
    // The old context is freed before the checks, so a rejected size leaves no context at all and
    // the next call builds a new one.
    sws_freeContext(context_);
    context_ = nullptr;
    // 16384 × 16384 × 4 stays below what a 32-bit stride and size can hold.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || pixel_format < 0) return false;
    context_ = sws_getContext(width, height, static_cast<AVPixelFormat>(pixel_format), width, height, AV_PIX_FMT_RGBA,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_) return false;
    width_ = width;
    height_ = height;
    format_ = pixel_format;
    ++rebuilds_;
    return true;
}

bool VideoConverter::convert(const AVFrame& picture, VideoFrame& out) {
    if (!prepare(picture.width, picture.height, picture.format)) return false;
    size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
    if (out.pixels.size() != bytes) out.pixels.resize(bytes);
    uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width_ * 4, 0, 0, 0};
    int rows = sws_scale(context_, picture.data, picture.linesize, 0, height_, planes, strides);
    // A short row count gives false and leaves out.width and out.height as they were.
    if (rows != height_) return false;
    out.width = width_;
    out.height = height_;
    return true;
}

}  // namespace kelvane::plugin::rivulo
