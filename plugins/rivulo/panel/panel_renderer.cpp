/*
 * Draws the panel's flat rectangles, cover images and video frames with OpenGL into the host's
 * framebuffer, putting the host's GL state back through GlStateGuard after each step. One shader
 * program, one vertex array and one 64-byte dynamic buffer draw every quad: fill_rect tints a 1x1
 * white texture, and draw_texture samples a cached cover with a centre crop. ensure_quad_program
 * builds those objects lazily in the current context and records each one in the debug object
 * registry. Covers are cached per URL up to kMaxCoverTextures, and the least recently drawn cover
 * is evicted first. release deletes objects when called in the owning context, while
 * forget_gl_objects only drops the bookkeeping for objects lost with a replaced context.
 */
#include "rivulo/panel/panel_renderer.h"

#include <glad/gl.h>

#include <array>
#include <cstdint>

#include "debug/gl_object_registry.h"
#include "platform/gl_proc.h"
#include "plugin_support/gl_state_guard.h"
#include "plugin_support/shader_build.h"

namespace kelvane::plugin::rivulo {

namespace {

// Every registry entry made here names this owner; each label below is passed again unchanged when
// its object is released.
constexpr const char* kOwnerName = "PanelRenderer";
constexpr const char* kProgramLabel = "PanelRenderer/program";
constexpr const char* kVaoLabel = "PanelRenderer/vao";
constexpr const char* kVboLabel = "PanelRenderer/vbo";
constexpr const char* kWhiteLabel = "PanelRenderer/white";
constexpr const char* kCoverLabel = "PanelRenderer/cover";

constexpr const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
uniform mat4 u_projection;
out vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = u_projection * vec4(a_pos, 0.0, 1.0);
}
)";

constexpr const char* kFragmentSource = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_image;
uniform vec4 u_tint;
out vec4 frag_color;
void main() {
    frag_color = texture(u_image, v_uv) * u_tint;
}
)";

// A float takes 4 bytes, so 4 vertices x 4 floats x 4 bytes = 64, and one vertex is 16 bytes, the
// stride; the uv pair starts 8 bytes into each vertex.
constexpr GLsizeiptr kVertexBytes = 64;  // 4 vertices x (x, y, u, v)
constexpr GLsizei kStride = 16;

// Records a GL name with its owning object and context, giving this file and line as where it was
// made.
void register_object(const char* label, debug::GlObjectType type, uint32_t name, const void* owner, void* context) {
    debug::GlObjectRegistry::instance().create(label, type, name, owner, kOwnerName, context, __FILE__, __LINE__);
}

void unregister_object(const char* label, debug::GlObjectType type, uint32_t name, void* context) {
    debug::GlObjectRegistry::instance().release(label, type, name, context);
}

}  // namespace

// Trims the longer axis of the image so it fills the target without stretching. Example: a 200x100
// texture into a 100x100 target gives target_aspect 1 and image_aspect 2, so r = 0.5 and u runs
// 0.25..0.75 while v keeps its default. Equal aspects, or any size of zero or less, return the
// default crop.
TextureCrop centre_crop(int32_t texture_width, int32_t texture_height, float target_width, float target_height) {
    TextureCrop crop;
    if (texture_width <= 0 || texture_height <= 0 || target_width <= 0 || target_height <= 0) return crop;
    const float target_aspect = target_width / target_height;
    const float image_aspect = static_cast<float>(texture_width) / static_cast<float>(texture_height);
    if (image_aspect > target_aspect) {
        const float r = target_aspect / image_aspect;
        crop.u_min = (1.0f - r) * 0.5f;
        crop.u_max = crop.u_min + r;
    } else if (target_aspect > image_aspect) {
        const float r = image_aspect / target_aspect;
        crop.v_min = (1.0f - r) * 0.5f;
        crop.v_max = crop.v_min + r;
    }
    return crop;
}

// Null when the URL was never uploaded or has been evicted; the pointer is good only until that
// entry is erased by eviction, release or forget.
const ImageTexture* PanelRenderer::texture(const std::string& url) const {
    auto it = textures_.find(url);
    return it == textures_.end() ? nullptr : &it->second;
}

bool PanelRenderer::in_owner_context() const {
    // With no owner context recorded (nothing built yet, or after release or forget), any context
    // counts as the owner.
    return owner_context_ == nullptr || platform::current_gl_context() == owner_context_;
}

bool PanelRenderer::ensure_video_surface() {
    if (!gl_available_) return false;
    // At once when the surface stands in this context; a surface of a context
    // the host replaced without telling the panel is built anew.
    video_ok_ = video_.init();
    return video_ok_;
}

void PanelRenderer::draw_video_frame(const VideoFrame& frame, uint64_t frame_counter, int32_t target_width,
                                     int32_t target_height) {
    // Nothing draws until ensure_video_surface has succeeded, which is what sets video_ok_.
    if (!gl_available_ || !video_ok_ || frame.pixels.empty() || frame.width <= 0 || frame.height <= 0) return;
    // A frame shorter than its size claims would be read past its end.
    if (frame.pixels.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4) return;
    GlStateGuard guard;  // the surface leaves its program, vertex array and buffer bound
    video_.upload_frame(frame.pixels.data(), frame.width, frame.height, frame_counter);
    video_.draw(media::VideoDrawParams{target_width, target_height, frame.width, frame.height, false});
}

bool PanelRenderer::ensure_quad_program() {
    if (!gl_available_) return false;
    // Objects of a context the host replaced without telling the panel went with it.
    if (quad_ready_ && !in_owner_context()) forget_quad_objects();
    if (quad_ready_) return true;

    // Nothing is reported: without its program the panel simply draws no quads.
    const ShaderBuild program = build_shader_program(kVertexSource, kFragmentSource);
    if (!program) return false;

    // Bindings made here are the host's to get back.
    GlStateGuard guard;
    // Kept so later calls can tell that the context changed, and so the registry entries and
    // deletes are tied to this context.
    owner_context_ = platform::current_gl_context();
    program_ = program.name();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, kVertexBytes, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    // Attribute 0 is the (x, y) position at the start of each vertex.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glEnableVertexAttribArray(1);
    // Attribute 1 is the (u, v) pair, 8 bytes in.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(uintptr_t{8}));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Sampling an opaque white texel returns 1, so texture times tint equals the tint, and flat
    // fills can share the textured shader.
    const std::array<uint8_t, 4> white{255, 255, 255, 255};
    glGenTextures(1, &white_texture_);
    glBindTexture(GL_TEXTURE_2D, white_texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    register_object(kProgramLabel, debug::GlObjectType::program, program_, this, owner_context_);
    register_object(kVaoLabel, debug::GlObjectType::vao, vao_, this, owner_context_);
    register_object(kVboLabel, debug::GlObjectType::vbo, vbo_, this, owner_context_);
    register_object(kWhiteLabel, debug::GlObjectType::texture, white_texture_, this, owner_context_);
    quad_ready_ = true;
    return true;
}

void PanelRenderer::fill_rect(float x, float y, float w, float h, uint32_t rgba, int32_t viewport_width,
                              int32_t viewport_height) {
    if (!ensure_quad_program()) return;
    // The colour is read as 0xRRGGBBAA: 0xFF000080 gives red 1, green 0, blue 0 and alpha 128/255,
    // about 0.5.
    const float tint[4] = {static_cast<float>((rgba >> 24) & 0xFFu) / 255.0f,
                           static_cast<float>((rgba >> 16) & 0xFFu) / 255.0f,
                           static_cast<float>((rgba >> 8) & 0xFFu) / 255.0f, static_cast<float>(rgba & 0xFFu) / 255.0f};
    draw_textured_quad(white_texture_, x, y, w, h, viewport_width, viewport_height, tint, TextureCrop{});
}

// Each pass scans every entry for the smallest last_drawn stamp and removes that entry. At the
// limit this leaves room for exactly one insert, so the cache never grows past kMaxCoverTextures.
void PanelRenderer::evict_for_one_more() {
    while (textures_.size() >= kMaxCoverTextures) {
        auto oldest = textures_.begin();
        for (auto it = textures_.begin(); it != textures_.end(); ++it) {
            if (it->second.last_drawn < oldest->second.last_drawn) oldest = it;
        }
        delete_texture(oldest->second.name);
        textures_.erase(oldest);
    }
}

void PanelRenderer::ensure_texture(const std::string& url, const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // A URL already cached keeps its first pixels, and later uploads for it are ignored. Building
    // the program first also sets owner_context_ before registration and clears a cache left over
    // from a replaced context.
    if (!ensure_quad_program() || textures_.count(url) != 0) return;
    evict_for_one_more();

    GlStateGuard guard;
    ImageTexture texture;
    glGenTextures(1, &texture.name);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.width = width;
    texture.height = height;
    // A new cover counts as the most recently drawn, so it is not the next one evicted.
    texture.last_drawn = ++draw_stamp_;
    register_object(kCoverLabel, debug::GlObjectType::texture, texture.name, this, owner_context_);
    textures_.emplace(url, texture);
}

void PanelRenderer::draw_texture(const std::string& url, float x, float y, float w, float h, int32_t viewport_width,
                                 int32_t viewport_height) {
    // This call never builds anything: without ensure_texture having run in this context,
    // quad_ready_ stays false and nothing is drawn.
    if (!gl_available_ || !quad_ready_) return;
    auto it = textures_.find(url);
    if (it == textures_.end()) return;
    // Refreshing the stamp on each draw keeps the covers on screen away from eviction.
    it->second.last_drawn = ++draw_stamp_;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    draw_textured_quad(it->second.name, x, y, w, h, viewport_width, viewport_height, white,
                       centre_crop(it->second.width, it->second.height, w, h));
}

void PanelRenderer::draw_textured_quad(uint32_t texture, float x, float y, float w, float h, int32_t viewport_width,
                                       int32_t viewport_height, const float tint[4], const TextureCrop& crop) {
    if (viewport_width <= 0 || viewport_height <= 0) return;
    // Program, vertex array, buffer, the texture of unit 0, the active unit,
    // blending with its separate alpha factors and the depth test all go back
    // to what the host had.
    GlStateGuard guard;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);

    const float vw = static_cast<float>(viewport_width);
    const float vh = static_cast<float>(viewport_height);
    // The matrix is column-major and maps pixels with y growing downward: x=0 goes to clip -1 and
    // x=vw goes to +1, and y=0 goes to +1 and y=vh goes to -1. With vw=800, x=400 lands at
    // 2*400/800 - 1 = 0.
    const float projection[16] = {2.0f / vw, 0, 0, 0, 0, -2.0f / vh, 0, 0, 0, 0, -1.0f, 0, -1.0f, 1.0f, 0, 1.0f};
    // The triangle strip runs top-left, top-right, bottom-left, bottom-right; v_min sits on the
    // top edge, so the image is drawn upright.
    const float vertices[16] = {x, y,     crop.u_min, crop.v_min, x + w, y,     crop.u_max, crop.v_min,
                                x, y + h, crop.u_min, crop.v_max, x + w, y + h, crop.u_max, crop.v_max};

    glUseProgram(program_);
    glUniformMatrix4fv(glGetUniformLocation(program_, "u_projection"), 1, GL_FALSE, projection);
    glUniform4f(glGetUniformLocation(program_, "u_tint"), tint[0], tint[1], tint[2], tint[3]);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program_, "u_image"), 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void PanelRenderer::delete_texture(uint32_t name) {
    // Name 0 marks no texture, so there is nothing to unregister or delete.
    if (name == 0) return;
    unregister_object(kCoverLabel, debug::GlObjectType::texture, name, owner_context_);
    // The registry entry is dropped even when the GL delete is skipped because another context is
    // current.
    if (gl_available_ && in_owner_context()) glDeleteTextures(1, &name);
}

void PanelRenderer::release() {
    // Deletes happen only in the owning context; elsewhere only the registry entries are dropped
    // and the names are zeroed.
    const bool delete_here = gl_available_ && in_owner_context();
    for (auto& [url, texture] : textures_) delete_texture(texture.name);
    textures_.clear();
    if (quad_ready_) {
        if (white_texture_ != 0) {
            unregister_object(kWhiteLabel, debug::GlObjectType::texture, white_texture_, owner_context_);
            if (delete_here) glDeleteTextures(1, &white_texture_);
            white_texture_ = 0;
        }
        if (vbo_ != 0) {
            unregister_object(kVboLabel, debug::GlObjectType::vbo, vbo_, owner_context_);
            if (delete_here) glDeleteBuffers(1, &vbo_);
            vbo_ = 0;
        }
        if (vao_ != 0) {
            unregister_object(kVaoLabel, debug::GlObjectType::vao, vao_, owner_context_);
            if (delete_here) glDeleteVertexArrays(1, &vao_);
            vao_ = 0;
        }
        if (program_ != 0) {
            unregister_object(kProgramLabel, debug::GlObjectType::program, program_, owner_context_);
            if (delete_here) glDeleteProgram(program_);
            program_ = 0;
        }
        quad_ready_ = false;
    }
    // Cleared after the deletes, because those deletes and the registry releases read it; the next
    // build records whatever context is current then.
    owner_context_ = nullptr;
    if (video_ok_) {
        video_.release();
        video_ok_ = false;
    }
}

void PanelRenderer::forget_gl_objects() {
    forget_quad_objects();
    // The video surface drops its objects without GL calls as well, and video_ok_ makes
    // ensure_video_surface run its init again.
    video_.forget();
    video_ok_ = false;
}

void PanelRenderer::forget_quad_objects() {
    // The objects went with the old context; only the bookkeeping is left to
    // settle. No GL call: a name may mean another object in the current context.
    for (auto& [url, texture] : textures_) {
        unregister_object(kCoverLabel, debug::GlObjectType::texture, texture.name, owner_context_);
    }
    textures_.clear();
    if (quad_ready_) {
        unregister_object(kWhiteLabel, debug::GlObjectType::texture, white_texture_, owner_context_);
        unregister_object(kVboLabel, debug::GlObjectType::vbo, vbo_, owner_context_);
        unregister_object(kVaoLabel, debug::GlObjectType::vao, vao_, owner_context_);
        unregister_object(kProgramLabel, debug::GlObjectType::program, program_, owner_context_);
    }
    // Zeroed names let a later release skip objects that no longer exist.
    program_ = vao_ = vbo_ = white_texture_ = 0;
    quad_ready_ = false;
    owner_context_ = nullptr;
}

}  // namespace kelvane::plugin::rivulo
