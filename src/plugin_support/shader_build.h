#pragma once
// Compiling GLSL stages and linking them into a program, with the error
// policy the caller picks: what happens to a failed compile or link besides
// the result that carries it. Every caller's texts stay its own:
//
//     // an error line through the plug-in's logger
//     ShaderBuildOptions{report_shader_errors_to(log)}
//     // standard error with the plug-in's prefix, the log read into 512 bytes
//     ShaderBuildOptions{report_shader_errors_to(Logger(stderr_log_sink("[name] "))), 512}
//     // nothing reported; the caller reads build.failure() itself
//     ShaderBuildOptions{}
//
// Needs a current GL context and the entry points loaded (kelvane::load_gl).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "plugin_support/format_text.h"
#include "plugin_support/logger.h"

namespace kelvane {

enum class ShaderStep : uint8_t {
    create,   // GL gave no object (no context current)
    compile,  // a stage did not compile
    link,     // the program did not link
};

struct ShaderFailure {
    ShaderStep step = ShaderStep::compile;
    uint32_t stage = 0;    // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER; 0 for the program
    std::string info_log;  // the driver's words, as ShaderBuildOptions::info_log_bytes keeps them; may be empty
};

// "Shader compile error: <info log>", "Shader link error: <info log>", or for
// an object GL did not give "Could not create a shader object" / "... program object".
std::string shader_failure_text(const ShaderFailure& failure);

// Told of each compile or link failure (not of a missing object, which only
// the result reports: there is no driver text to pass on).
using ShaderErrorReport = std::function<void(const ShaderFailure& failure)>;

// Each failure as one error line through `log`, worded by shader_failure_text.
ShaderErrorReport report_shader_errors_to(Logger log);

struct ShaderBuildOptions {
    ShaderErrorReport report;  // empty: nothing reported
    // Info logs read as into a buffer of this many bytes (the terminator
    // included); kAnyLength reads them whole.
    size_t info_log_bytes = kAnyLength;
};

// A shader or program name, or why there is none.
class [[nodiscard]] ShaderBuild {
public:
    static ShaderBuild made(uint32_t name) { return ShaderBuild(name, {}); }
    static ShaderBuild failed(ShaderFailure failure) { return ShaderBuild(0, std::move(failure)); }

    bool ok() const { return name_ != 0; }
    explicit operator bool() const { return ok(); }
    uint32_t name() const { return name_; }
    const ShaderFailure& failure() const { return failure_; }  // only when !ok()

private:
    ShaderBuild(uint32_t name, ShaderFailure failure) : name_(name), failure_(std::move(failure)) {}

    uint32_t name_ = 0;
    ShaderFailure failure_;
};

// One stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) from one source text. A
// stage that does not compile is reported and deleted.
ShaderBuild compile_shader_stage(uint32_t stage, const char* source, const ShaderBuildOptions& options = {});

// Links two compiled stages and deletes them whatever the outcome (the program
// keeps what it needs). A program that does not link is reported and deleted.
ShaderBuild link_shader_program(uint32_t vertex_shader, uint32_t fragment_shader,
                                const ShaderBuildOptions& options = {});

// The vertex stage, then the fragment stage (only when the vertex stage
// compiled), then the program: its name, or the first failure with nothing
// left behind.
ShaderBuild build_shader_program(const char* vertex_source, const char* fragment_source,
                                 const ShaderBuildOptions& options = {});

}  // namespace kelvane
