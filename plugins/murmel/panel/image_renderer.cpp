/*
 * Draws decoded previews as textured quads in the host's GL context. draw_image first checks that
 * the context is still the one its objects were made in. It then gets the blob's texture from a
 * cache keyed by blob id, decoding the file on a miss. draw_quad builds the program and vertex
 * buffer on first use and draws two triangles. Each GL section runs under a GlStateGuard so the
 * host's state comes back afterwards.
 */
#include "murmel/panel/image_renderer.h"

#include <glad/gl.h>

#include <algorithm>

#include "murmel/app/preview_generator.h"
#include "platform/gl_proc.h"
#include "plugin_support/gl_state_guard.h"
#include "plugin_support/shader_build.h"

namespace kelvane::plugin::murmel {

namespace {

const char* const kVertexShader =
    "#version 330 core\n"
    "layout(location=0) in vec2 aPos;\n"
    "layout(location=1) in vec2 aUV;\n"
    "uniform mat4 uProj;\n"
    "out vec2 vUV;\n"
    "void main() {\n"
    "    gl_Position = uProj * vec4(aPos, 0.0, 1.0);\n"
    "    vUV = aUV;\n"
    "}\n";

const char* const kFragmentShader =
    "#version 330 core\n"
    "in vec2 vUV;\n"
    "uniform sampler2D uTexture;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = texture(uTexture, vUV); }\n";

// Six vertices of four floats (x, y, u, v): 6 × 4 × 4 = 96 bytes, the size of the array draw_quad
// uploads.
constexpr GLsizeiptr kVertexBytes = 96;

}  // namespace

void ImageRenderer::note_context() {
    // Only the first object made sets it; later calls keep the context already noted.
    if (context_ == nullptr) context_ = platform::current_gl_context();
}

void ImageRenderer::forget_lost_context() {
    // A current context other than the noted one means the old objects went with it; when nothing
    // was made, nothing is done.
    if (context_ != nullptr && platform::current_gl_context() != context_) context_lost();
}

void ImageRenderer::context_lost() {
    program_ = 0;
    vertex_array_ = 0;
    vertex_buffer_ = 0;
    proj_location_ = -1;
    texture_location_ = -1;
    ready_ = false;
    textures_.clear();
    order_.clear();
    context_ = nullptr;
}

void ImageRenderer::ensure_program() {
    // Built once per context; context_lost clears ready_ so the next draw builds everything again.
    if (ready_) return;
    note_context();
    GlStateGuard guard;
    // Nothing is reported: a program that did not build is 0, and drawing with it shows nothing.
    program_ = build_shader_program(kVertexShader, kFragmentShader).name();
    proj_location_ = glGetUniformLocation(program_, "uProj");
    texture_location_ = glGetUniformLocation(program_, "uTexture");
    // The attribute layout is recorded in the vertex array while our buffer is bound: offsets 0
    // and 8 in a 16-byte stride give position, then UV.
    glGenVertexArrays(1, &vertex_array_);
    glGenBuffers(1, &vertex_buffer_);
    glBindVertexArray(vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    // Storage is reserved once here; draw_quad only overwrites it.
    glBufferData(GL_ARRAY_BUFFER, kVertexBytes, nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    ready_ = true;
}

uint32_t ImageRenderer::texture_for(uint64_t blob_id, const std::string& path) {
    // A hit returns the cached name, 0 included, so a file that failed to decode is not read
    // again.
    auto found = textures_.find(blob_id);
    if (found != textures_.end()) return found->second.texture;
    // Eviction goes by insertion, not by use: with 100 entries, the next new blob evicts the first
    // one put in, even if that one was drawn last.
    if (textures_.size() >= kMaxCachedTextures && !order_.empty()) {
        const uint64_t oldest = order_.front();
        order_.erase(order_.begin());
        auto evicted = textures_.find(oldest);
        if (evicted != textures_.end()) {
            if (evicted->second.texture != 0) glDeleteTextures(1, &evicted->second.texture);
            textures_.erase(evicted);
        }
    }
    // Counted on each miss, whether or not the decode succeeds.
    ++decode_count_;
    ImageTexture entry;
    DecodedImage image;
    // On a failed decode the entry keeps texture 0 and still takes a cache slot and a place in the
    // order.
    if (decode_image_file(path, image)) {
        note_context();
        GlStateGuard guard;
        glGenTextures(1, &entry.texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, entry.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Rows are tightly packed whatever the host left in the unpack state.
        GLint alignment = 4;
        // The host's unpack alignment is read first and restored right after the upload.
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels.get());
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        entry.width = image.width;
        entry.height = image.height;
    }
    textures_[blob_id] = entry;
    order_.push_back(blob_id);
    return entry.texture;
}

void ImageRenderer::draw_quad(float x, float y, float w, float h, uint32_t texture, int32_t target_width,
                              int32_t target_height) {
    if (target_width <= 0 || target_height <= 0 || texture == 0) return;
    ensure_program();
    GlStateGuard guard;
    glUseProgram(program_);
    glBindVertexArray(vertex_array_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float tw = static_cast<float>(target_width);
    const float th = static_cast<float>(target_height);
    // A column-major projection from pixels to clip space with y pointing down: x maps to 2x/tw −
    // 1 and y to 1 − 2y/th. On a 200 × 100 target, the point (100, 0) lands at the top centre (0,
    // 1).
    const float proj[16] = {2.0f / tw, 0, 0, 0, 0, -2.0f / th, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    glUniformMatrix4fv(proj_location_, 1, GL_FALSE, proj);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(texture_location_, 0);
    // Two triangles, top-left/top-right/bottom-left and top-right/bottom-right/bottom-left, with
    // UV 0,0 at the top-left corner.
    const float vertices[24] = {x,     y, 0, 0, x + w, y,     1, 0, x, y + h, 0, 1,
                                x + w, y, 1, 0, x + w, y + h, 1, 1, x, y + h, 0, 1};
    // The vertex array does not hold the array-buffer binding: bind our own
    // buffer, or the vertices land in whatever buffer the host had bound.
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void ImageRenderer::draw_image(uint64_t blob_id, const std::string& path, float x, float y, float width, float height,
                               int32_t target_width, int32_t target_height) {
    // The negated comparisons also turn away NaN sizes.
    if (target_width <= 0 || target_height <= 0 || !(width > 0.0f) || !(height > 0.0f)) return;
    // Checked before the cache is used, so a name from a lost context is never drawn.
    forget_lost_context();
    const uint32_t texture = texture_for(blob_id, path);
    if (texture != 0) draw_quad(x, y, width, height, texture, target_width, target_height);
}

void ImageRenderer::destroy() {
    // A lost context is forgotten first, so only objects of the current one are deleted.
    forget_lost_context();
    if (ready_) {
        glDeleteProgram(program_);
        glDeleteBuffers(1, &vertex_buffer_);
        glDeleteVertexArrays(1, &vertex_array_);
        program_ = 0;
        vertex_buffer_ = 0;
        vertex_array_ = 0;
        ready_ = false;
    }
    for (auto& entry : textures_) {
        if (entry.second.texture != 0) glDeleteTextures(1, &entry.second.texture);
    }
    textures_.clear();
    order_.clear();
    context_ = nullptr;
}

}  // namespace kelvane::plugin::murmel
