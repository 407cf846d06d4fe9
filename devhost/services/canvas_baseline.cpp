#include "devhost/services/canvas_baseline.h"

#include <glad/gl.h>

#include "plugin_support/shader_build.h"

namespace kelvane::devhost {
namespace {

constexpr const char* kBaselineVertexStage =
    "#version 330 core\n"
    "layout(location = 0) in vec2 pos;\n"
    "void main() { gl_Position = vec4(pos, 1.0, 1.0); }\n";
constexpr const char* kBaselineFragmentStage =
    "#version 330 core\n"
    "uniform sampler2D tex;\n"
    "out vec4 frag;\n"
    "void main() { frag = texture(tex, vec2(0.5)); }\n";

}  // namespace

bool CanvasBaseline::make(std::string* error) {
    const ShaderBuild program = build_shader_program(kBaselineVertexStage, kBaselineFragmentStage);
    if (!program) {
        if (error) *error = "cannot build the host's own canvas program";
        return false;
    }
    program_ = program.name();
    // Clockwise, over the whole canvas.
    const float triangle[] = {-1.0f, -1.0f, -1.0f, 3.0f, 3.0f, -1.0f};
    GLuint vao = 0, buffer = 0, texture = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBaselineTexel.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    vertex_array_ = vao;
    buffer_ = buffer;
    texture_ = texture;
    return true;
}

bool CanvasBaseline::bind(int width, int height, std::string* error) {
    if (!program_ && !make(error)) return false;
    glUseProgram(program_);
    glBindVertexArray(vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    return true;
}

}  // namespace kelvane::devhost
