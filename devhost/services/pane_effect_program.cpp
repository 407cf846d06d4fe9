#include "devhost/services/pane_effect_program.h"

#include <glad/gl.h>

#include "plugin_support/shader_build.h"

namespace kelvane::devhost {
namespace {

// One triangle that covers the target; no vertex buffer needed. Row 0 of the
// target (the first row of the picture, as uploaded and read back) gets
// v_texcoord.y 0.
constexpr const char* kVertexStage = R"(#version 330 core
out vec2 v_texcoord;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_texcoord = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The driver's words for a failure, or a few of ours when it gave none.
std::string failure_log(const ShaderFailure& failure) {
    if (!failure.info_log.empty()) return failure.info_log;
    if (failure.stage == 0) return "did not link";  // the program, not a stage
    return failure.stage == GL_VERTEX_SHADER ? "vertex stage did not compile" : "did not compile";
}

std::vector<PassUniform> active_uniforms(GLuint program) {
    std::vector<PassUniform> out;
    GLint count = 0, longest = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::string name(static_cast<size_t>(longest > 0 ? longest : 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), longest, &length, &size, &type, name.data());
        std::string n(name.data(), static_cast<size_t>(length));
        if (size != 1 || n.find('[') != std::string::npos) continue;
        PassUniform u;
        u.name = std::move(n);
        u.type = type;
        u.location = glGetUniformLocation(program, u.name.c_str());
        if (u.location < 0) continue;  // a block member: not settable one by one
        if (type == GL_FLOAT) glGetUniformfv(program, u.location, &u.initial);
        out.push_back(std::move(u));
    }
    return out;
}

}  // namespace

const PassUniform* CompiledPass::uniform(const std::string& name) const {
    for (const PassUniform& u : uniforms) {
        if (u.name == name) return &u;
    }
    return nullptr;
}

std::optional<CompiledPass> compile_effect_pass(const std::string& fragment_source, std::string* log) {
    const ShaderBuild built = build_shader_program(kVertexStage, fragment_source.c_str());
    if (!built) {
        if (log) *log = failure_log(built.failure());
        return std::nullopt;
    }
    CompiledPass pass;
    pass.program = built.name();
    pass.uniforms = active_uniforms(pass.program);
    return pass;
}

void delete_effect_pass(CompiledPass& pass) {
    if (pass.program) glDeleteProgram(pass.program);
    pass.program = 0;
    pass.uniforms.clear();
}

}  // namespace kelvane::devhost
