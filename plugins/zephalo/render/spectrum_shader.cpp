#include "zephalo/render/spectrum_shader.h"

#include <glad/gl.h>

#include <cstdio>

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

uint32_t compile_shader(uint32_t type, const char* source) {
    const GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "[zephalo] Shader compile error: %s\n", log);
    glDeleteShader(shader);
    return 0;
}

uint32_t link_program(uint32_t vertex_shader, uint32_t fragment_shader) {
    const GLuint program = glCreateProgram();
    if (program != 0) {
        glAttachShader(program, vertex_shader);
        glAttachShader(program, fragment_shader);
        glLinkProgram(program);
    }
    // The program keeps what it needs; the stages are no longer wanted either way.
    glDeleteShader(vertex_shader);
    glDeleteShader(fragment_shader);
    if (program == 0) return 0;
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    char log[512] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "[zephalo] Shader link error: %s\n", log);
    glDeleteProgram(program);
    return 0;
}

uint32_t build_spectrum_program() {
    const uint32_t vs = compile_shader(GL_VERTEX_SHADER, SPECTRUM_VERTEX_SHADER);
    if (vs == 0) return 0;
    const uint32_t fs = compile_shader(GL_FRAGMENT_SHADER, SPECTRUM_FRAGMENT_SHADER);
    if (fs == 0) {
        glDeleteShader(vs);
        return 0;
    }
    return link_program(vs, fs);
}

bool is_spectrum_program(uint32_t program) {
    if (program == 0 || glIsProgram(program) != GL_TRUE) return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE && glGetAttribLocation(program, "a_position") == 0 &&
           glGetAttribLocation(program, "a_bg_color") == 1;
}

}  // namespace kelvane::plugin::zephalo
