// The guard against a program the host deleted while it was current: such a
// program lives only while it stays current, so the guard must not name it
// again once the draw used another.
#include "plugin_support/gl_state_guard.h"

#include "plugin_support/shader_build.h"
#include "tests/plugin_support/gl_context_fixture.h"

namespace kelvane {
namespace {

using GlStateGuardTest = testing::GlContextTest;

constexpr const char* kGuardVertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
constexpr const char* kGuardFragment = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

GLuint current_program() {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return static_cast<GLuint>(program);
}

GLuint new_program() {
    const ShaderBuild built = build_shader_program(kGuardVertex, kGuardFragment);
    EXPECT_TRUE(built);
    return built.name();
}

TEST_F(GlStateGuardTest, TheHostsProgramComesBackUnlessTheHostDeletedIt) {
    struct Case {
        const char* name;
        bool host_deleted_it;
        bool draw_uses_another;
        bool host_program_after;  // else program 0
    };
    const Case cases[] = {
        {"kept, replaced by the draw", false, true, true},
        {"kept, untouched", false, false, true},
        {"deleted while current, replaced by the draw", true, true, false},
        {"deleted while current, untouched: still current", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GLuint host_program = new_program();
        const GLuint own_program = new_program();
        glUseProgram(host_program);
        if (c.host_deleted_it) glDeleteProgram(host_program);
        {
            GlStateGuard guard;
            if (c.draw_uses_another) glUseProgram(own_program);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(current_program(), c.host_program_after ? host_program : 0u);
        // A deleted program goes for good once it is no longer current.
        glUseProgram(0);
        EXPECT_EQ(glIsProgram(host_program) == GL_TRUE, !c.host_deleted_it);
        if (!c.host_deleted_it) glDeleteProgram(host_program);
        glDeleteProgram(own_program);
    }
}

}  // namespace
}  // namespace kelvane
