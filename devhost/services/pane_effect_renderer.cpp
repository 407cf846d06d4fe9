/*
 * Draws pane layers through effect passes in the host's GL context, and saves and restores the
 * state that drawing changes. HostRenderScope records framebuffer, pixel-store, clear-colour and
 * mask state, forces the defaults the drawing expects, and writes the recorded values back on
 * destruction, with its guard_ member covering the rest. EffectRenderer makes one framebuffer, one
 * vertex array and a copy pass lazily in ready(), points the framebuffer at each target in turn
 * and draws one triangle with the needed program. Pass targets come from and return to free lists
 * keyed by size and format.
 */
#include "devhost/services/pane_effect_renderer.h"

#include <glad/gl.h>

namespace kelvane::devhost {
namespace {

// Samples u_input at the shared vertex stage's texcoord, so with linear filtering it resamples any
// source size onto the target.
constexpr const char* kCopyStage = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
void main() { frag_color = texture(u_input, v_texcoord); }
)";

GLint get(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

// Object names come back from glGetIntegerv as signed ints; this turns them back into names for
// binding.
GLuint as_name(int32_t v) {
    return static_cast<GLuint>(v);
}

void bind_unit(GLenum unit, GLuint texture) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace

// ---- HostRenderScope ----

HostRenderScope::HostRenderScope() {
    // Without a loaded glGetIntegerv the scope does nothing; the destructor checks the same, so it
    // never restores values it did not read.
    if (!glad_glGetIntegerv) return;
    draw_framebuffer_ = get(GL_DRAW_FRAMEBUFFER_BINDING);
    read_framebuffer_ = get(GL_READ_FRAMEBUFFER_BINDING);
    pack_buffer_ = get(GL_PIXEL_PACK_BUFFER_BINDING);
    unpack_buffer_ = get(GL_PIXEL_UNPACK_BUFFER_BINDING);
    pack_alignment_ = get(GL_PACK_ALIGNMENT);
    unpack_alignment_ = get(GL_UNPACK_ALIGNMENT);
    pack_row_length_ = get(GL_PACK_ROW_LENGTH);
    unpack_row_length_ = get(GL_UNPACK_ROW_LENGTH);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour_.data());
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // Starts all true, so a query that writes nothing leaves a fully writable mask to restore.
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (size_t i = 0; i < 4; ++i) colour_mask_[i] = mask[i] == GL_TRUE;

    // What the host's drawing assumes, whatever the plug-ins left.
    glActiveTexture(GL_TEXTURE0);
    // With no pixel buffers bound, uploads and read-backs use client pointers; alignment 1 and row
    // length 0 treat rows as tightly packed, exactly width pixels long.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // With blending, scissor, depth and culling off, each full-target triangle writes every pixel
    // as is; blend_over enables blending only for itself.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

HostRenderScope::~HostRenderScope() {
    if (!glad_glGetIntegerv) return;
    // guard_ is a member, so it is destroyed after this body runs and its restores come last.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, as_name(draw_framebuffer_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, as_name(read_framebuffer_));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, as_name(pack_buffer_));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, as_name(unpack_buffer_));
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_alignment_);
    glPixelStorei(GL_PACK_ROW_LENGTH, pack_row_length_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpack_row_length_);
    glClearColor(clear_colour_[0], clear_colour_[1], clear_colour_[2], clear_colour_[3]);
    glColorMask(colour_mask_[0], colour_mask_[1], colour_mask_[2], colour_mask_[3]);
    // guard_ puts back program, textures, buffers, blending, scissor, viewport, depth and culling.
}

// ---- EffectRenderer ----

bool EffectRenderer::ready() {
    // Made on first use and kept; after context_lost zeroes the names, the next call makes fresh
    // ones in the new context.
    if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
    if (!vertex_array_) glGenVertexArrays(1, &vertex_array_);
    if (!copy_pass_.program) {
        std::string log;
        auto pass = compile_effect_pass(kCopyStage, &log);
        // If the copy pass fails to compile, every drawing call becomes a no-op, and the log is
        // discarded.
        if (!pass) return false;
        copy_pass_ = std::move(*pass);
    }
    return framebuffer_ && vertex_array_;
}

GpuTexture EffectRenderer::make_texture(int width, int height, TargetFormat format) {
    GpuTexture t;
    t.width = width;
    t.height = height;
    t.format = format;
    glGenTextures(1, &t.id);
    bind_unit(GL_TEXTURE0, t.id);
    // rgba32f keeps float results as produced, NaN and infinities included; rgba8 stores 8 bits
    // per channel. Storage is allocated with no data.
    if (format == TargetFormat::rgba32f) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

void EffectRenderer::upload(const GpuTexture& texture, const uint8_t* rgba) {
    bind_unit(GL_TEXTURE0, texture.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void EffectRenderer::destroy(GpuTexture& texture) {
    if (texture.id) glDeleteTextures(1, &texture.id);
    texture = GpuTexture{};
}

GpuTexture EffectRenderer::acquire(int width, int height, TargetFormat format) {
    // operator[] adds an empty list for a new key; the most recently released texture is reused
    // first.
    auto& free = free_[PoolKey{width, height, format}];
    if (!free.empty()) {
        GpuTexture t = free.back();
        free.pop_back();
        return t;
    }
    return make_texture(width, height, format);
}

void EffectRenderer::release(GpuTexture texture) {
    // A texture with id 0 is not pooled.
    if (texture) free_[PoolKey{texture.width, texture.height, texture.format}].push_back(texture);
}

size_t EffectRenderer::pooled() const {
    size_t n = 0;
    for (const auto& [key, list] : free_) n += list.size();
    return n;
}

// Made once and cached; release_all deletes it and context_lost forgets it.
uint32_t EffectRenderer::transparent_texture() {
    if (!transparent_) {
        GpuTexture t = make_texture(1, 1, TargetFormat::rgba8);
        const uint8_t zero[4] = {0, 0, 0, 0};
        upload(t, zero);
        transparent_ = t.id;
    }
    return transparent_;
}

void EffectRenderer::bind_target(const GpuTexture& target) {
    // The one framebuffer is re-pointed at each target, and the viewport follows so the triangle
    // covers the whole target, scaled pass sizes included.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.id, 0);
    glViewport(0, 0, target.width, target.height);
}

void EffectRenderer::run_pass(const CompiledPass& pass, const GpuTexture& target, const PassInputs& in) {
    if (!ready()) return;
    bind_target(target);
    glUseProgram(pass.program);
    glBindVertexArray(vertex_array_);
    // Units are bound 2, 1, then 0, so unit 0 ends active; with no previous frame, unit 2 gets the
    // transparent texture.
    GLuint prev = in.prev_frame ? in.prev_frame : transparent_texture();
    bind_unit(GL_TEXTURE2, prev);
    bind_unit(GL_TEXTURE1, in.original);
    bind_unit(GL_TEXTURE0, in.input);
    // Uniforms are set by name and type from the pass's own list, so one the compiler removed is
    // absent; unknown samplers and vec2s keep whatever value the program already holds.
    for (const PassUniform& u : pass.uniforms) {
        if (u.type == GL_SAMPLER_2D) {
            if (u.name == "u_input") glUniform1i(u.location, 0);
            else if (u.name == "u_original") glUniform1i(u.location, 1);
            else if (u.name == "u_prev_frame") glUniform1i(u.location, 2);
        } else if (u.type == GL_FLOAT_VEC2) {
            if (u.name == "u_resolution") {
                glUniform2f(u.location, static_cast<float>(target.width), static_cast<float>(target.height));
            } else if (u.name == "u_cell_size") {
                glUniform2f(u.location, in.cell_size[0], in.cell_size[1]);
            }
        } else if (u.type == GL_FLOAT) {
            if (u.name == "u_time") {
                glUniform1f(u.location, in.time);
                continue;
            }
            // u_time is handled above, so a tunable of that name is never applied; floats with no
            // matching tunable keep their current value.
            if (!in.tunables) continue;
            for (const EffectTunable& t : *in.tunables) {
                if (t.name == u.name) glUniform1f(u.location, t.value);
            }
        }
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void EffectRenderer::copy(const GpuTexture& source, const GpuTexture& target) {
    if (!ready()) return;
    bind_target(target);
    glUseProgram(copy_pass_.program);
    glBindVertexArray(vertex_array_);
    bind_unit(GL_TEXTURE0, source.id);
    if (const PassUniform* u = copy_pass_.uniform("u_input")) glUniform1i(u->location, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void EffectRenderer::blend_over(const GpuTexture& source, const GpuTexture& target) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour becomes src*srcAlpha + dst*(1-srcAlpha), alpha becomes srcAlpha +
    // dstAlpha*(1-srcAlpha): a source of alpha 0.5 over a cleared target leaves colour times 0.5
    // and alpha 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    copy(source, target);
    // Turned off again so later copies and passes overwrite rather than blend.
    glDisable(GL_BLEND);
}

void EffectRenderer::clear(const GpuTexture& target) {
    if (!ready()) return;
    bind_target(target);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<float> EffectRenderer::read(const GpuTexture& source) {
    // Sized and zeroed before the ready check, so a failure returns width*height*4 zeros, not an
    // empty vector.
    std::vector<float> out(static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * 4);
    if (!ready()) return out;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.id, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Reads from row 0 of the attached texture, the row upload fills first, so read order matches
    // upload order.
    glReadPixels(0, 0, source.width, source.height, GL_RGBA, GL_FLOAT, out.data());
    return out;
}

uint32_t EffectRenderer::take_error() {
    // Keeps the first error and drains up to 32 more, so the next call normally starts clean.
    GLenum first = glGetError();
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return first;
}

void EffectRenderer::release_all() {
    for (auto& [key, list] : free_) {
        for (GpuTexture& t : list) destroy(t);
    }
    free_.clear();
    // Names are zeroed below, so ready() remakes the helpers if the renderer is used again.
    if (transparent_) glDeleteTextures(1, &transparent_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (vertex_array_) glDeleteVertexArrays(1, &vertex_array_);
    delete_effect_pass(copy_pass_);
    transparent_ = framebuffer_ = vertex_array_ = 0;
}

void EffectRenderer::context_lost() {
    // Only forgets names and deletes nothing, since the objects went with the old context.
    free_.clear();
    transparent_ = framebuffer_ = vertex_array_ = 0;
    copy_pass_ = CompiledPass{};
}

}  // namespace kelvane::devhost
