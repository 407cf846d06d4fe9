#pragma once
// Puts decoded video frames on screen: one texture holding the newest RGBA
// frame, drawn as one quad fitted into the target with its aspect ratio kept
// (letterbox or pillarbox, centred) and its top row at the top.
//
// A panel renderer keeps one per player view and calls everything from its
// canvas draw callback (the host's GL context current): init() before each
// drawn frame, then upload_frame() and draw(), release() when its GL objects
// go (closed panel, shutdown) and forget() when the host says it replaced its
// context.
// The surface leaves its program, vertex array and array buffer bound and
// touches neither blending nor the viewport: the caller saves and restores
// the host's state around it (GlStateGuard).
#include <cstdint>

namespace kelvane::plugin::media {

struct VideoDrawParams {
    int32_t target_width = 0;  // pixels of the drawing area
    int32_t target_height = 0;
    int32_t frame_width = 0;  // pixels of the frame; 0 when unknown (fills the target)
    int32_t frame_height = 0;
    bool stretch = false;  // fill the target, ignoring the aspect ratio
};

class VideoRenderSurface {
public:
    VideoRenderSurface();
    // Shader sources of one's own, for tests of a failed build.
    VideoRenderSurface(const char* vertex_source, const char* fragment_source);
    // Deletes nothing (no context may be current here); a surface still
    // initialised reports the leak.
    ~VideoRenderSurface();
    VideoRenderSurface(const VideoRenderSurface&) = delete;
    VideoRenderSurface& operator=(const VideoRenderSurface&) = delete;

    // Builds the program, vertex array and buffer in the current context.
    // True when ready (at once when built in this context already); false
    // when a shader or the program fails, leaving no object behind (a later
    // call tries again). A surface built in another context (the host
    // replaced it without a notice reaching the owner) forgets that one's
    // objects and builds anew.
    bool init();
    // Copies tightly packed RGBA rows (top row first) into the texture. A
    // frame whose serial (not 0) and size equal the last upload's is on the
    // texture already and is skipped; serial 0 uploads every time.
    void upload_frame(const uint8_t* pixels, int32_t width, int32_t height, uint64_t serial);
    // Draws the texture fitted into the target; nothing before the first upload.
    void draw(const VideoDrawParams& params);
    // Deletes every GL object and returns to the state of a new surface. Only
    // in the context that made them: anywhere else (after a context reset)
    // the objects are gone already and their names are only forgotten.
    void release();
    // The context the objects were made in is gone: their names are
    // forgotten and their records closed without a GL call (a name may mean
    // another object in the context current now), and the surface is new again.
    void forget();

    bool initialized() const { return initialized_; }
    uint32_t program() const { return program_; }
    uint32_t vertex_array() const { return vertex_array_; }
    uint32_t vertex_buffer() const { return vertex_buffer_; }
    uint32_t texture() const { return texture_; }
    int32_t texture_width() const { return texture_width_; }
    int32_t texture_height() const { return texture_height_; }
    uint64_t last_frame_serial() const { return last_frame_serial_; }
    void* owner_context() const { return owner_context_; }

private:
    void forget_names();

    uint32_t program_ = 0;
    uint32_t vertex_array_ = 0;
    uint32_t vertex_buffer_ = 0;
    uint32_t texture_ = 0;
    int32_t texture_width_ = 0;
    int32_t texture_height_ = 0;
    uint64_t last_frame_serial_ = 0;
    bool initialized_ = false;
    void* owner_context_ = nullptr;
    const char* vertex_source_;
    const char* fragment_source_;
};

// The quad draw() uses: position and size in target pixels, y downwards.
struct FittedQuad {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
FittedQuad fit_video_quad(const VideoDrawParams& params);

}  // namespace kelvane::plugin::media
