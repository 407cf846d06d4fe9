/*
 * Turns GLSL source texts into GL shader and program names. Each stage is compiled and checked,
 * then the two stages are linked. Every failure carries the driver's info log, trimmed to the
 * caller's buffer size, back in a ShaderBuild. Failures pass through fail(), which calls the
 * optional report hook for compile and link errors only. On each failure path, the GL objects made
 * so far are deleted before returning.
 */
#include "plugin_support/shader_build.h"

#include <glad/gl.h>

#include <utility>

#include "plugin_support/utf8_cut.h"

namespace kelvane {
namespace {

// The info log as a C buffer of `buffer_bytes` would hold it.
std::string info_log(GLuint object, bool program, size_t buffer_bytes) {
    GLint length = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // A length of 0 means no log and 1 is only the terminator, so both give an empty text without
    // reading anything.
    if (length <= 1) return {};
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei got = 0;
    if (program) glGetProgramInfoLog(object, length, &got, text.data());
    else glGetShaderInfoLog(object, length, &got, text.data());
    // The count GL returns excludes the terminator, so resizing drops the trailing NUL the buffer
    // was sized for; a zero or negative count leaves the text empty.
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    // One byte of buffer_bytes belongs to the terminator, so with 512 the text is cut by
    // utf8_cut_length to fit in 511 bytes.
    if (buffer_bytes != kAnyLength) text.resize(utf8_cut_length(text, buffer_bytes - 1));
    return text;
}

ShaderBuild fail(const ShaderBuildOptions& options, ShaderFailure failure) {
    // A create failure carries no driver text, so it reaches only the result and never the report
    // hook.
    if (options.report && failure.step != ShaderStep::create) options.report(failure);
    return ShaderBuild::failed(std::move(failure));
}

}  // namespace

std::string shader_failure_text(const ShaderFailure& failure) {
    switch (failure.step) {
        case ShaderStep::create:
            // The stage is 0 only for the program, so a nonzero stage means a shader object was
            // the one GL did not give.
            return failure.stage != 0 ? "Could not create a shader object" : "Could not create a program object";
        case ShaderStep::compile:
            return "Shader compile error: " + failure.info_log;
        case ShaderStep::link:
            break;
    }
    return "Shader link error: " + failure.info_log;
}

ShaderErrorReport report_shader_errors_to(Logger log) {
    return [log = std::move(log)](const ShaderFailure& failure) { log.error(shader_failure_text(failure)); };
}

ShaderBuild compile_shader_stage(uint32_t stage, const char* source, const ShaderBuildOptions& options) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) return fail(options, {ShaderStep::create, stage, {}});
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return ShaderBuild::made(shader);
    ShaderFailure failure{ShaderStep::compile, stage, info_log(shader, false, options.info_log_bytes)};
    glDeleteShader(shader);
    return fail(options, std::move(failure));
}

ShaderBuild link_shader_program(uint32_t vertex_shader, uint32_t fragment_shader, const ShaderBuildOptions& options) {
    const GLuint program = glCreateProgram();
    if (program != 0) {
        glAttachShader(program, vertex_shader);
        glAttachShader(program, fragment_shader);
        glLinkProgram(program);
        // Detached as well as deleted, so the stages go now rather than with the program.
        glDetachShader(program, vertex_shader);
        glDetachShader(program, fragment_shader);
    }
    // These deletions run even when glCreateProgram gave nothing, so the caller's stages never
    // outlive this call.
    glDeleteShader(vertex_shader);
    glDeleteShader(fragment_shader);
    if (program == 0) return fail(options, {ShaderStep::create, 0, {}});
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return ShaderBuild::made(program);
    ShaderFailure failure{ShaderStep::link, 0, info_log(program, true, options.info_log_bytes)};
    glDeleteProgram(program);
    return fail(options, std::move(failure));
}

ShaderBuild build_shader_program(const char* vertex_source, const char* fragment_source,
                                 const ShaderBuildOptions& options) {
    ShaderBuild vertex = compile_shader_stage(GL_VERTEX_SHADER, vertex_source, options);
    if (!vertex) return vertex;
    ShaderBuild fragment = compile_shader_stage(GL_FRAGMENT_SHADER, fragment_source, options);
    if (!fragment) {
        // The vertex stage compiled and now belongs to this call; deleting it here leaves nothing
        // behind when the fragment stage fails.
        glDeleteShader(vertex.name());
        return fragment;
    }
    return link_shader_program(vertex.name(), fragment.name(), options);
}

}  // namespace kelvane
