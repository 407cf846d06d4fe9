/*
 * Takes snapshots of the GL state a canvas draw callback is expected to restore, and words the
 * differences between two snapshots. read_gl_draw_state queries the current context field by
 * field. describe_gl_changes gives one phrase per field that differs, in a fixed order, naming
 * enum values where it can and falling back to hex otherwise.
 */
#include "devhost/services/gl_state_check.h"

#include <glad/gl.h>

#include <cstdio>

namespace kelvane::devhost {
namespace {

// Reads one integer state value and casts it to unsigned, matching the GLuint names and GLenum
// values stored in GlDrawState.
uint32_t get_u(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return static_cast<uint32_t>(v);
}

// Used for the four-integer boxes (x, y, width, height) returned by the scissor and viewport
// queries.
std::array<int32_t, 4> get_box(GLenum what) {
    GLint v[4] = {};
    glGetIntegerv(what, v);
    return {v[0], v[1], v[2], v[3]};
}

// Only blend factors and blend equations are listed. Any other value prints as four-digit hex, so
// 4660 prints as 0x1234.
std::string gl_name(uint32_t value) {
    struct Name {
        GLenum value;
        const char* name;
    };
    static const Name names[] = {
        {GL_ZERO, "GL_ZERO"},
        {GL_ONE, "GL_ONE"},
        {GL_SRC_COLOR, "GL_SRC_COLOR"},
        {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"},
        {GL_DST_COLOR, "GL_DST_COLOR"},
        {GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR"},
        {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
        {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
        {GL_DST_ALPHA, "GL_DST_ALPHA"},
        {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"},
        {GL_FUNC_ADD, "GL_FUNC_ADD"},
        {GL_FUNC_SUBTRACT, "GL_FUNC_SUBTRACT"},
        {GL_FUNC_REVERSE_SUBTRACT, "GL_FUNC_REVERSE_SUBTRACT"},
        {GL_MIN, "GL_MIN"},
        {GL_MAX, "GL_MAX"},
    };
    for (const Name& n : names) {
        if (n.value == value) return n.name;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", value);
    return hex;
}

std::string box_text(const std::array<int32_t, 4>& b) {
    return "(" + std::to_string(b[0]) + ", " + std::to_string(b[1]) + ", " + std::to_string(b[2]) + ", " +
           std::to_string(b[3]) + ")";
}

std::string on_off(bool on) {
    return on ? "enabled" : "disabled";
}

}  // namespace

GlDrawState read_gl_draw_state() {
    GlDrawState s;
    s.program = get_u(GL_CURRENT_PROGRAM);
    s.vertex_array = get_u(GL_VERTEX_ARRAY_BINDING);
    s.array_buffer = get_u(GL_ARRAY_BUFFER_BINDING);
    s.active_texture = get_u(GL_ACTIVE_TEXTURE);
    // Unit 0's 2D binding can only be read with unit 0 active. The active unit is switched and
    // then put back, so taking the snapshot does not change the state it records.
    glActiveTexture(GL_TEXTURE0);
    s.texture_unit0 = get_u(GL_TEXTURE_BINDING_2D);
    glActiveTexture(static_cast<GLenum>(s.active_texture));
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    s.blend_src_rgb = get_u(GL_BLEND_SRC_RGB);
    s.blend_dst_rgb = get_u(GL_BLEND_DST_RGB);
    s.blend_src_alpha = get_u(GL_BLEND_SRC_ALPHA);
    s.blend_dst_alpha = get_u(GL_BLEND_DST_ALPHA);
    s.blend_equation_rgb = get_u(GL_BLEND_EQUATION_RGB);
    s.blend_equation_alpha = get_u(GL_BLEND_EQUATION_ALPHA);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    s.scissor_box = get_box(GL_SCISSOR_BOX);
    s.viewport = get_box(GL_VIEWPORT);
    s.depth_test = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    s.cull_face = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    return s;
}

std::vector<std::string> describe_gl_changes(const GlDrawState& was, const GlDrawState& now) {
    std::vector<std::string> out;
    // The three reporters share one format, "<what> <now> (was <before>)": object prints raw
    // numbers, flag prints enabled or disabled, and named prints GL enum names.
    auto object = [&](const char* what, uint32_t a, uint32_t b) {
        if (a != b) out.push_back(std::string(what) + " " + std::to_string(b) + " (was " + std::to_string(a) + ")");
    };
    auto flag = [&](const char* what, bool a, bool b) {
        if (a != b) out.push_back(std::string(what) + " " + on_off(b) + " (was " + on_off(a) + ")");
    };
    auto named = [&](const char* what, uint32_t a, uint32_t b) {
        if (a != b) out.push_back(std::string(what) + " " + gl_name(b) + " (was " + gl_name(a) + ")");
    };
    object("program", was.program, now.program);
    object("vertex array", was.vertex_array, now.vertex_array);
    object("array buffer", was.array_buffer, now.array_buffer);
    object("texture of unit 0", was.texture_unit0, now.texture_unit0);
    // Printed as a unit number rather than an enum, so GL_TEXTURE0 + 3 reads as "active texture
    // unit 3".
    if (was.active_texture != now.active_texture) {
        out.push_back("active texture unit " + std::to_string(now.active_texture - GL_TEXTURE0) + " (was " +
                      std::to_string(was.active_texture - GL_TEXTURE0) + ")");
    }
    flag("blend", was.blend, now.blend);
    named("blend source colour factor", was.blend_src_rgb, now.blend_src_rgb);
    named("blend destination colour factor", was.blend_dst_rgb, now.blend_dst_rgb);
    named("blend source alpha factor", was.blend_src_alpha, now.blend_src_alpha);
    named("blend destination alpha factor", was.blend_dst_alpha, now.blend_dst_alpha);
    named("blend colour equation", was.blend_equation_rgb, now.blend_equation_rgb);
    named("blend alpha equation", was.blend_equation_alpha, now.blend_equation_alpha);
    flag("scissor test", was.scissor, now.scissor);
    // Boxes are compared as whole arrays, so a change in any one value reports all four: "viewport
    // (0, 0, 800, 600) (was (0, 0, 640, 480))".
    if (was.scissor_box != now.scissor_box) {
        out.push_back("scissor box " + box_text(now.scissor_box) + " (was " + box_text(was.scissor_box) + ")");
    }
    if (was.viewport != now.viewport) {
        out.push_back("viewport " + box_text(now.viewport) + " (was " + box_text(was.viewport) + ")");
    }
    flag("depth test", was.depth_test, now.depth_test);
    flag("face culling", was.cull_face, now.cull_face);
    // Empty when the two snapshots agree on every field.
    return out;
}

}  // namespace kelvane::devhost
