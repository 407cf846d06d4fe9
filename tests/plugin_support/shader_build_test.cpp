// Shader compile and link in a real headless GL context, under each error
// policy a caller can pick: quiet, through a logger, to standard error with a
// prefix, or the failure handed back for the caller's own words.
#include "plugin_support/shader_build.h"

#include <glad/gl.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "plugin_support/log_sinks.h"
#include "tests/plugin_support/gl_context_fixture.h"
#include "tests/support/stderr_capture.h"

namespace kelvane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Its "tint" output matches the fragment stages' "tint" input, so kVertex links with kFragment.
constexpr const char* kVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec2 pos;\n"
    "out vec4 tint;\n"
    "void main() { tint = vec4(1.0); gl_Position = vec4(pos, 0.0, 1.0); }\n";
constexpr const char* kFragment =
    "#version 330 core\n"
    "in vec4 tint;\n"
    "out vec4 frag;\n"
    "void main() { frag = tint; }\n";
// Uses an identifier that is never declared, so compilation fails.
constexpr const char* kBrokenFragment =
    "#version 330 core\n"
    "out vec4 frag;\n"
    "void main() { frag = no_such_thing; }\n";
// Compiles on its own, but calls a function no stage defines.
constexpr const char* kUnlinkableFragment =
    "#version 330 core\n"
    "vec4 defined_nowhere();\n"
    "out vec4 frag;\n"
    "void main() { frag = defined_nowhere(); }\n";

using ShaderBuildTest = testing::GlContextTest;

// status starts as GL_FALSE, so a query that writes nothing reads as not linked.
bool linked(GLuint program) {
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

TEST_F(ShaderBuildTest, EachPolicyReportsCompileAndLinkFailuresInItsOwnWay) {
    // Each fragment is built three times, once under each reporting policy, and every build must
    // agree on ok().
    struct Outcome {
        const char* fragment;
        ShaderStep step;  // of the failure; unused for a success
        bool ok;
    };
    const Outcome outcomes[] = {
        {kFragment, ShaderStep::compile, true},
        {kBrokenFragment, ShaderStep::compile, false},
        {kUnlinkableFragment, ShaderStep::link, false},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.fragment);

        // Quiet: only the result says what went wrong.
        const ShaderBuild quiet = build_shader_program(kVertex, o.fragment);
        EXPECT_EQ(quiet.ok(), o.ok);
        if (quiet.ok()) {
            EXPECT_TRUE(glIsProgram(quiet.name()));
            EXPECT_TRUE(linked(quiet.name()));
            glDeleteProgram(quiet.name());
        } else {
            EXPECT_EQ(quiet.name(), 0u);
            EXPECT_EQ(quiet.failure().step, o.step);
            // A compile failure names the fragment stage. A link failure belongs to no single
            // stage, so its stage is 0.
            EXPECT_EQ(quiet.failure().stage, o.step == ShaderStep::compile ? GL_FRAGMENT_SHADER : 0u);
            EXPECT_THAT(quiet.failure().info_log, HasSubstr("error"));
        }

        // Through a logger: one error line in the shared words, or none.
        std::vector<std::pair<LogLevel, std::string>> lines;
        // The logger records each level and line it is handed, so the test can count them.
        const Logger log([&](LogLevel level, const std::string& line) { lines.emplace_back(level, line); });
        const ShaderBuild logged = build_shader_program(kVertex, o.fragment, {report_shader_errors_to(log)});
        EXPECT_EQ(logged.ok(), o.ok);
        if (logged.ok()) {
            EXPECT_TRUE(lines.empty());
            glDeleteProgram(logged.name());
        } else {
            // A failure gives exactly one error line, and its text is shader_failure_text of the
            // failure.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].first, LogLevel::error);
            EXPECT_EQ(lines[0].second, shader_failure_text(logged.failure()));
            EXPECT_THAT(lines[0].second,
                        StartsWith(o.step == ShaderStep::compile ? "Shader compile error: 0:" : "Shader link error: "));
        }

        // Standard error with a prefix, the driver's log read into 32 bytes.
        test_support::StderrCapture err;
        // 32 is the size of the buffer the driver's log is read into.
        const ShaderBuild printed = build_shader_program(
            kVertex, o.fragment, {report_shader_errors_to(Logger(stderr_log_sink("[probe] "))), 32});
        const std::string text = err.text();
        EXPECT_EQ(printed.ok(), o.ok);
        if (printed.ok()) {
            EXPECT_EQ(text, "");
            glDeleteProgram(printed.name());
        } else {
            // At most 31 characters come back, 32 less the terminating null, and they begin the
            // untruncated log from the quiet build.
            EXPECT_LE(printed.failure().info_log.size(), 31u);
            EXPECT_THAT(quiet.failure().info_log, StartsWith(printed.failure().info_log));
            // The stderr sink writes its prefix, the failure text and a newline; a success writes
            // nothing.
            EXPECT_EQ(text, "[probe] " + shader_failure_text(printed.failure()) + "\n");
        }
    }
}

TEST_F(ShaderBuildTest, ABrokenVertexStageStopsBeforeTheFragmentStage) {
    int reports = 0;
    ShaderBuildOptions options;
    // Every report must name the vertex stage.
    options.report = [&](const ShaderFailure& failure) {
        ++reports;
        EXPECT_EQ(failure.stage, static_cast<uint32_t>(GL_VERTEX_SHADER));
    };
    const ShaderBuild built =
        build_shader_program("#version 330 core\nvoid main() { oops }\n", kBrokenFragment, options);
    EXPECT_FALSE(built);
    EXPECT_EQ(built.failure().step, ShaderStep::compile);
    // One report only: the failed vertex compile ends the build, so the fragment stage is never
    // compiled.
    EXPECT_EQ(reports, 1);  // the broken fragment stage was never compiled
}

// Both stage objects are deleted whether the link succeeds or fails, as glIsShader shows
// afterwards.
TEST_F(ShaderBuildTest, LinkingDeletesTheStagesWhateverTheOutcome) {
    for (const char* fragment : {kFragment, kUnlinkableFragment}) {
        SCOPED_TRACE(fragment);
        const ShaderBuild vertex = compile_shader_stage(GL_VERTEX_SHADER, kVertex);
        const ShaderBuild frag = compile_shader_stage(GL_FRAGMENT_SHADER, fragment);
        ASSERT_TRUE(vertex);
        ASSERT_TRUE(frag);
        EXPECT_TRUE(glIsShader(vertex.name()));
        const ShaderBuild program = link_shader_program(vertex.name(), frag.name());
        EXPECT_FALSE(glIsShader(vertex.name()));
        EXPECT_FALSE(glIsShader(frag.name()));
        if (program) glDeleteProgram(program.name());
    }
}

// A create failure with a nonzero stage names a shader object, and with stage 0 a program object;
// its empty log is not shown.
TEST_F(ShaderBuildTest, FailureTextsNameTheStep) {
    EXPECT_EQ(shader_failure_text({ShaderStep::compile, GL_VERTEX_SHADER, "bad"}), "Shader compile error: bad");
    EXPECT_EQ(shader_failure_text({ShaderStep::link, 0, "worse"}), "Shader link error: worse");
    EXPECT_EQ(shader_failure_text({ShaderStep::create, GL_VERTEX_SHADER, ""}), "Could not create a shader object");
    EXPECT_EQ(shader_failure_text({ShaderStep::create, 0, ""}), "Could not create a program object");
}

}  // namespace
}  // namespace kelvane
