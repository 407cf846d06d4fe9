/*
 * Holds the spectrum's GLSL sources, builds them into a program, and checks whether a program name
 * is one built from them. The vertex stage maps canvas pixels through u_projection and passes each
 * vertex's colour through to the fragment stage unchanged.
 */
#include "zephalo/render/spectrum_shader.h"

#include <glad/gl.h>

#include "plugin_support/log_sinks.h"
#include "plugin_support/shader_build.h"

namespace kelvane::plugin::zephalo {

const char* const SPECTRUM_VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_bg_color;
uniform mat4 u_projection;
out vec4 v_color;
void main() {
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
    v_color = a_bg_color;
}
)";

const char* const SPECTRUM_FRAGMENT_SHADER = R"(#version 330 core
in vec4 v_color;
out vec4 frag_color;
void main() {
    frag_color = v_color;
}
)";

uint32_t build_spectrum_program() {
    // Compile and link errors go to standard error with the plug-in's name
    // before them, the driver's log read into 512 bytes.
    static const Logger diagnostics(stderr_log_sink("[zephalo] "));
    const ShaderBuildOptions options{report_shader_errors_to(diagnostics), 512};
    return build_shader_program(SPECTRUM_VERTEX_SHADER, SPECTRUM_FRAGMENT_SHADER, options).name();
}

bool is_spectrum_program(uint32_t program) {
    // Besides existence and link status, attributes must sit at locations 0 and 1, which tells a
    // name now held by some other program apart from ours.
    if (program == 0 || glIsProgram(program) != GL_TRUE) return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE && glGetAttribLocation(program, "a_position") == 0 &&
           glGetAttribLocation(program, "a_bg_color") == 1;
}

}  // namespace kelvane::plugin::zephalo
