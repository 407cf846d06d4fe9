/*
 * Compiles a caller's fragment stage into a GL program and lists the uniforms that can be set one
 * at a time. The program draws one triangle that covers the whole target. compile_effect_pass
 * first compiles the fixed vertex stage, then the fragment stage, then links them. On any failure
 * it fills the optional log from the GL info log, or from a short fallback when that log is empty.
 * active_uniforms then records each single, non-array uniform with its location, and reads back
 * the starting value of each float. delete_effect_pass releases the program and empties the list,
 * so a second call on the same pass does nothing.
 */
#include "devhost/pane_effect_program.h"

#include <glad/gl.h>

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

// GL_INFO_LOG_LENGTH counts the closing null, so a length of 1 or less means there is no text; the
// string is then cut to the count GL really wrote.
std::string shader_log(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei got = 0;
    glGetShaderInfoLog(shader, length, &got, text.data());
    text.resize(static_cast<size_t>(got));
    return text;
}

std::string program_log(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei got = 0;
    glGetProgramInfoLog(program, length, &got, text.data());
    text.resize(static_cast<size_t>(got));
    return text;
}

GLuint compile(GLenum kind, const char* source, std::string* log) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    if (log) {
        *log = shader_log(s);
        if (log->empty()) *log = kind == GL_VERTEX_SHADER ? "vertex stage did not compile" : "did not compile";
    }
    // On failure the shader is deleted and 0 is returned; 0 is never a valid shader name, so the
    // caller can test for it.
    glDeleteShader(s);
    return 0;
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
        // Arrays, and any entry whose name contains a bracket, are skipped, so each kept uniform
        // takes exactly one value.
        if (size != 1 || n.find('[') != std::string::npos) continue;
        PassUniform u;
        u.name = std::move(n);
        u.type = type;
        u.location = glGetUniformLocation(program, u.name.c_str());
        if (u.location < 0) continue;  // a block member: not settable one by one
        // Only floats get their initial value read back; other types keep whatever PassUniform
        // starts with.
        if (type == GL_FLOAT) glGetUniformfv(program, u.location, &u.initial);
        out.push_back(std::move(u));
    }
    return out;
}

}  // namespace

// A linear search by name. The returned pointer points into uniforms, so it is no longer valid
// once delete_effect_pass clears the list.
const PassUniform* CompiledPass::uniform(const std::string& name) const {
    for (const PassUniform& u : uniforms) {
        if (u.name == name) return &u;
    }
    return nullptr;
}

std::optional<CompiledPass> compile_effect_pass(const std::string& fragment_source, std::string* log) {
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexStage, log);
    if (!vs) return std::nullopt;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source.c_str(), log);
    if (!fs) {
        glDeleteShader(vs);
        return std::nullopt;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders are detached and deleted as soon as the link has run, whether it worked or not,
    // so neither path holds shader objects afterwards.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        if (log) {
            *log = program_log(program);
            if (log->empty()) *log = "did not link";
        }
        glDeleteProgram(program);
        return std::nullopt;
    }
    CompiledPass pass;
    pass.program = program;
    pass.uniforms = active_uniforms(program);
    return pass;
}

void delete_effect_pass(CompiledPass& pass) {
    if (pass.program) glDeleteProgram(pass.program);
    pass.program = 0;
    pass.uniforms.clear();
}

}  // namespace kelvane::devhost
