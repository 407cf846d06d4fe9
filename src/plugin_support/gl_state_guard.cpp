#include "plugin_support/gl_state_guard.h"

#include <glad/gl.h>

#include <algorithm>

namespace kelvane {
namespace {

GLint get(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

void set_enabled(GLenum cap, bool on) {
    if (on) glEnable(cap);
    else glDisable(cap);
}

GLenum as_enum(int32_t v) {
    return static_cast<GLenum>(v);
}
GLuint as_name(int32_t v) {
    return static_cast<GLuint>(v);
}

}  // namespace

GlStateGuard::GlStateGuard(int texture_units) : units_(std::clamp(texture_units, 1, kMaxTextureUnits)) {
    // Entry points not loaded: there is no state this code could have changed.
    if (!glad_glGetIntegerv) return;
    active_ = true;
    program_ = get(GL_CURRENT_PROGRAM);
    if (program_ != 0) {
        // A program deleted while current lives on only as long as it stays current.
        GLint deleted = GL_FALSE;
        glGetProgramiv(as_name(program_), GL_DELETE_STATUS, &deleted);
        program_deleted_ = deleted == GL_TRUE;
    }
    active_texture_ = get(GL_ACTIVE_TEXTURE);
    for (int unit = 0; unit < units_; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        textures_[static_cast<size_t>(unit)] = get(GL_TEXTURE_BINDING_2D);
    }
    glActiveTexture(as_enum(active_texture_));
    array_buffer_ = get(GL_ARRAY_BUFFER_BINDING);
    vertex_array_ = get(GL_VERTEX_ARRAY_BINDING);
    blend_ = glIsEnabled(GL_BLEND) == GL_TRUE;
    blend_src_rgb_ = get(GL_BLEND_SRC_RGB);
    blend_dst_rgb_ = get(GL_BLEND_DST_RGB);
    blend_src_alpha_ = get(GL_BLEND_SRC_ALPHA);
    blend_dst_alpha_ = get(GL_BLEND_DST_ALPHA);
    blend_equation_rgb_ = get(GL_BLEND_EQUATION_RGB);
    blend_equation_alpha_ = get(GL_BLEND_EQUATION_ALPHA);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, scissor_box_.data());
    glGetIntegerv(GL_VIEWPORT, viewport_.data());
    depth_test_ = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    cull_face_ = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
}

GlStateGuard::~GlStateGuard() {
    if (!active_) return;
    // Rebound only when changed. A program the host deleted while it was
    // current is gone once another was used: naming it again would be an
    // error that leaves ours bound, so the host gets no program instead.
    if (get(GL_CURRENT_PROGRAM) != program_) glUseProgram(program_deleted_ ? 0 : as_name(program_));
    for (int unit = 0; unit < units_; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, as_name(textures_[static_cast<size_t>(unit)]));
    }
    glActiveTexture(as_enum(active_texture_));
    // The element buffer belongs to the vertex array and comes back with it.
    glBindVertexArray(as_name(vertex_array_));
    glBindBuffer(GL_ARRAY_BUFFER, as_name(array_buffer_));
    glBlendEquationSeparate(as_enum(blend_equation_rgb_), as_enum(blend_equation_alpha_));
    glBlendFuncSeparate(as_enum(blend_src_rgb_), as_enum(blend_dst_rgb_), as_enum(blend_src_alpha_),
                        as_enum(blend_dst_alpha_));
    set_enabled(GL_BLEND, blend_);
    set_enabled(GL_SCISSOR_TEST, scissor_);
    glScissor(scissor_box_[0], scissor_box_[1], scissor_box_[2], scissor_box_[3]);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    set_enabled(GL_DEPTH_TEST, depth_test_);
    set_enabled(GL_CULL_FACE, cull_face_);
}

}  // namespace kelvane
