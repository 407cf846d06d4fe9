#pragma once
// The GL side of one player panel's media canvas: solid rectangles and cover
// images drawn with one small textured-quad program, the uploaded covers kept
// by address, and the video surface that draws decoded frames.
//
// Everything runs inside the canvas draw callback with the host's context
// current, except release(), which the panel calls from its frame update
// (the host keeps the context current there too). The renderer draws nothing
// until it is told the GL entry points were loaded: calling through entry
// points the loader never filled would jump to null.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "media-common/video_render_surface.h"
#include "rivulo/model/video_frame.h"

namespace kelvane::plugin::rivulo {

struct ImageTexture {
    uint32_t name = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t last_drawn = 0;  // stamp of the last upload or draw, for eviction
};

// Texture coordinates of the part of an image shown in a target rectangle.
struct TextureCrop {
    float u_min = 0, v_min = 0, u_max = 1, v_max = 1;
};

// The middle part of a texture_width x texture_height image that fills a
// target_width x target_height rectangle without distortion.
TextureCrop centre_crop(int32_t texture_width, int32_t texture_height, float target_width, float target_height);

class PanelRenderer {
public:
    // Covers kept at once; the least recently drawn goes to make room. A panel
    // browsing many playlists would otherwise keep one texture per address seen.
    static constexpr size_t kMaxCoverTextures = 16;

    PanelRenderer() = default;
    ~PanelRenderer() = default;
    PanelRenderer(const PanelRenderer&) = delete;
    PanelRenderer& operator=(const PanelRenderer&) = delete;

    // Whether the plug-in's GL loader succeeded; false (the default) draws nothing.
    void set_gl_available(bool available) { gl_available_ = available; }
    bool gl_available() const { return gl_available_; }

    // False when the video surface cannot be built here: the panel then
    // shows what it shows without video.
    [[nodiscard]] bool ensure_video_surface();
    void draw_video_frame(const VideoFrame& frame, uint64_t frame_counter, int32_t target_width, int32_t target_height);
    // `rgba`: 0xRRGGBBAA.
    void fill_rect(float x, float y, float w, float h, uint32_t rgba, int32_t viewport_width, int32_t viewport_height);
    // Uploads once per address; an address that has a texture keeps it.
    void ensure_texture(const std::string& url, const uint8_t* pixels, int32_t width, int32_t height);
    void draw_texture(const std::string& url, float x, float y, float w, float h, int32_t viewport_width,
                      int32_t viewport_height);
    // Deletes every GL object it made (in the context that made them; in any
    // other the names are only forgotten) and becomes empty again.
    void release();
    // The host replaced the context: the names mean nothing any more (or
    // another object in the new context); forgotten without a GL call.
    void forget_gl_objects();

    // ---- for the panel's tests ----
    bool quad_ready() const { return quad_ready_; }
    uint32_t program() const { return program_; }
    uint32_t white_texture() const { return white_texture_; }
    size_t texture_count() const { return textures_.size(); }
    const ImageTexture* texture(const std::string& url) const;
    bool video_ok() const { return video_ok_; }
    const media::VideoRenderSurface& video() const { return video_; }

private:
    [[nodiscard]] bool ensure_quad_program();
    void forget_quad_objects();
    void draw_textured_quad(uint32_t texture, float x, float y, float w, float h, int32_t viewport_width,
                            int32_t viewport_height, const float tint[4], const TextureCrop& crop);
    void delete_texture(uint32_t name);
    void evict_for_one_more();
    bool in_owner_context() const;

    media::VideoRenderSurface video_;
    bool video_ok_ = false;
    bool quad_ready_ = false;
    uint32_t program_ = 0;
    uint32_t vao_ = 0;
    uint32_t vbo_ = 0;
    uint32_t white_texture_ = 0;
    std::unordered_map<std::string, ImageTexture> textures_;
    uint64_t draw_stamp_ = 0;
    void* owner_context_ = nullptr;  // current when the quad objects were made
    bool gl_available_ = false;
};

}  // namespace kelvane::plugin::rivulo
