// A canvas draw callback must leave the GL state as the host had it: the
// stand-in names every change it finds, and GlStateGuard puts each back.
#include <glad/gl.h>

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devhost/services/canvas_baseline.h"
#include "plugin_support/gl_state_guard.h"
#include "plugin_support/shader_build.h"
#include "tests/devhost/host_fixture.h"

namespace kelvane::devhost::testing {
namespace {

// Objects of the test's own, made before any draw.
struct Objects {
    // Names of the test's GL objects, filled once by make_objects in SetUp and zero until then;
    // each case binds one of them so that the binding differs from the one the host set.
    GLuint program = 0, vertex_array = 0, buffer = 0, texture = 0;
};

// One GL change that a draw callback can leave behind, together with the text that the host's
// fault must hold for it when no guard is present.
struct Case {
    const char* name;
    const char* reported;  // the changes the host's fault names (a regular expression); null: it does not watch it
    // Runs inside the draw callback while the host's context is current, and takes the test's
    // objects so that it binds real names.
    std::function<void(const Objects&)> change;
};

// The table is a function-local static, so it is built once and the Case pointers kept in g_case
// stay valid in both tests. MatchesRegex must match the whole message, so each regex lists every
// value that changed. For example, glBlendFunc(GL_ONE, GL_ZERO) sets all four factors, yet no
// source alpha factor is listed, because GL_ONE is what the host had there.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"program", "program [0-9]+ \\(was [0-9]+\\)", [](const Objects& o) { glUseProgram(o.program); }},
        {"vertex array", "vertex array [0-9]+ \\(was [0-9]+\\)",
         [](const Objects& o) { glBindVertexArray(o.vertex_array); }},
        {"array buffer", "array buffer [0-9]+ \\(was [0-9]+\\)",
         [](const Objects& o) { glBindBuffer(GL_ARRAY_BUFFER, o.buffer); }},
        {"texture of unit 0", "texture of unit 0 [0-9]+ \\(was [0-9]+\\)",
         [](const Objects& o) { glBindTexture(GL_TEXTURE_2D, o.texture); }},
        {"active unit", "active texture unit 3 \\(was 0\\)", [](const Objects&) { glActiveTexture(GL_TEXTURE3); }},
        {"texture of unit 2", nullptr,
         [](const Objects& o) {
             // Switching back to unit 0 leaves the active unit as the host had it, so the only
             // difference is unit 2's binding, which the host's check does not report.
             glActiveTexture(GL_TEXTURE2);
             glBindTexture(GL_TEXTURE_2D, o.texture);
             glActiveTexture(GL_TEXTURE0);
         }},
        {"blend off", "blend disabled \\(was enabled\\)", [](const Objects&) { glDisable(GL_BLEND); }},
        {"blend function",
         "blend source colour factor GL_ONE \\(was GL_SRC_ALPHA\\), "
         "blend destination colour factor GL_ZERO \\(was GL_ONE_MINUS_SRC_ALPHA\\), "
         "blend destination alpha factor GL_ZERO \\(was GL_ONE_MINUS_SRC_ALPHA\\)",
         [](const Objects&) { glBlendFunc(GL_ONE, GL_ZERO); }},
        {"blend alpha function", "blend destination alpha factor GL_ZERO \\(was GL_ONE_MINUS_SRC_ALPHA\\)",
         [](const Objects&) { glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO); }},
        {"blend equation",
         "blend colour equation GL_FUNC_REVERSE_SUBTRACT \\(was GL_FUNC_ADD\\), "
         "blend alpha equation GL_FUNC_REVERSE_SUBTRACT \\(was GL_FUNC_ADD\\)",
         [](const Objects&) { glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); }},
        {"scissor off", "scissor test disabled \\(was enabled\\)", [](const Objects&) { glDisable(GL_SCISSOR_TEST); }},
        {"scissor box", "scissor box \\(0, 0, 8, 8\\) \\(was \\(0, 0, 40, 30\\)\\)",
         [](const Objects&) { glScissor(0, 0, 8, 8); }},
        {"viewport", "viewport \\(2, 2, 8, 8\\) \\(was \\(0, 0, 40, 30\\)\\)",
         [](const Objects&) { glViewport(2, 2, 8, 8); }},
        {"depth test", "depth test enabled \\(was disabled\\)", [](const Objects&) { glEnable(GL_DEPTH_TEST); }},
        {"face culling", "face culling enabled \\(was disabled\\)", [](const Objects&) { glEnable(GL_CULL_FACE); }},
    };
    return all;
}

// Every value GlStateGuard is to put back, read straight from GL, with its name.
using Snapshot = std::vector<std::pair<std::string, GLint>>;

// Reads the values in a fixed order, so that two snapshots line up entry by entry. The viewport
// and scissor box each add four entries, each capability adds 0 or 1, and units 0 to 3 each add
// one 2D texture binding.
Snapshot snapshot() {
    Snapshot s;
    auto get = [&](const char* name, GLenum what) {
        // Four slots, because GL_VIEWPORT and GL_SCISSOR_BOX write four integers; every other
        // query fills only v[0].
        GLint v[4] = {};
        glGetIntegerv(what, v);
        s.emplace_back(name, v[0]);
        // A viewport of (0, 0, 40, 30) gives "viewport" 0, "viewport[1]" 0, "viewport[2]" 40 and
        // "viewport[3]" 30.
        if (what == GL_VIEWPORT || what == GL_SCISSOR_BOX) {
            for (int i = 1; i < 4; ++i) s.emplace_back(std::string(name) + "[" + std::to_string(i) + "]", v[i]);
        }
    };
    get("program", GL_CURRENT_PROGRAM);
    get("vertex array", GL_VERTEX_ARRAY_BINDING);
    get("array buffer", GL_ARRAY_BUFFER_BINDING);
    get("active texture", GL_ACTIVE_TEXTURE);
    get("blend src rgb", GL_BLEND_SRC_RGB);
    get("blend dst rgb", GL_BLEND_DST_RGB);
    get("blend src alpha", GL_BLEND_SRC_ALPHA);
    get("blend dst alpha", GL_BLEND_DST_ALPHA);
    get("blend equation rgb", GL_BLEND_EQUATION_RGB);
    get("blend equation alpha", GL_BLEND_EQUATION_ALPHA);
    get("scissor box", GL_SCISSOR_BOX);
    get("viewport", GL_VIEWPORT);
    const std::pair<const char*, GLenum> caps[] = {
        {"blend", GL_BLEND}, {"scissor", GL_SCISSOR_TEST}, {"depth test", GL_DEPTH_TEST}, {"cull face", GL_CULL_FACE}};
    for (auto [name, cap] : caps) s.emplace_back(name, glIsEnabled(cap));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (GLenum unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        get(("texture of unit " + std::to_string(unit)).c_str(), GL_TEXTURE_BINDING_2D);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return s;
}

// What the draw callback below does; set by each test before drawing.
const Case* g_case = nullptr;
// Read by draw, because the callback is registered with a null user pointer.
Objects g_objects;
// Chooses which of draw's two paths runs; each test sets it before drawing.
bool g_guarded = false;
// Written by draw on the guarded path and compared by the second test after Canvases::draw
// returns.
Snapshot g_before, g_after;

// Unguarded, it makes the change and returns, leaving the host's own check to find it. Guarded, it
// takes g_before, makes the change inside the guard's scope, then takes g_after once the guard is
// gone.
void draw(const CanvasInfo*, void*) {
    if (!g_guarded) {
        g_case->change(g_objects);
        return;
    }
    g_before = snapshot();
    {
        // The block closes before g_after is taken, so the second snapshot sees what the guard's
        // destructor put back.
        GlStateGuard guard(3);
        g_case->change(g_objects);
    }
    g_after = snapshot();
    // The host's own draw with what the guard put back: the whole canvas in its texel.
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// SetUp adds a plug-in with no callbacks, puts a 40x30 canvas with draw as its callback into a
// right-hand panel, makes the GL context current and then creates the objects; the GL calls in
// make_objects need that current context.
class GlStateTest : public DevhostTest {
protected:
    void SetUp() override {
        PluginOptions o;
        o.name = "painter";
        Plugin* p = host().roster().add(&kNoCallbacks, o);
        ASSERT_NE(p, nullptr);
        // The host's GL error text is shown when no context could be made.
        ASSERT_NE(host().gl().context(), nullptr) << host().gl().error();
        KelvaneHost* h = p->host_object();
        const KelvaneHostTable* t = h->table;
        int32_t panel = t->create_widget_panel(h, "right", 0.5f, "Paint");
        // The 40x30 size is the "(was (0, 0, 40, 30))" that the scissor box and viewport regexes
        // expect.
        canvas = t->create_canvas(h, 40, 30);
        t->set_draw_callback(h, canvas, draw, nullptr);
        t->set_panel_root(h, panel, canvas);
        ASSERT_TRUE(host().gl().context()->make_current());
        make_objects();
    }
    void make_objects() {
        // Minimal shaders, so that glUseProgram has a real program name to switch to.
        const ShaderBuild program =
            build_shader_program("#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                 "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        ASSERT_TRUE(program);
        g_objects.program = program.name();
        glGenVertexArrays(1, &g_objects.vertex_array);
        glGenBuffers(1, &g_objects.buffer);
        glGenTextures(1, &g_objects.texture);
        // Names become objects at their first binding.
        glBindVertexArray(g_objects.vertex_array);
        glBindBuffer(GL_ARRAY_BUFFER, g_objects.buffer);
        glBindTexture(GL_TEXTURE_2D, g_objects.texture);
        // Unbinding afterwards keeps the test's objects from staying bound outside a draw.
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The handle also appears in the fault message as "canvas N".
    WidgetHandle canvas = 0;
};

TEST_F(GlStateTest, EachChangeADrawLeavesIsAFaultNamingIt) {
    g_guarded = false;
    for (const Case& c : cases()) {
        g_case = &c;
        std::string error;
        // On failure the host's reason is written to error and shown.
        ASSERT_TRUE(host().service<Canvases>().draw(canvas, &error)) << error;
        // take() removes the faults, so each case sees only its own and TearDown finds none left
        // over.
        std::vector<Fault> faults = host().faults().take();
        if (!c.reported) {
            // A change that the host does not watch must produce no fault at all.
            EXPECT_TRUE(faults.empty()) << c.name;
            continue;
        }
        // Exactly one fault per case, so no other value may be reported as changed.
        ASSERT_EQ(faults.size(), 1u) << c.name;
        EXPECT_EQ(faults[0].op, "draw callback");
        // Exactly what changed, nothing else.
        EXPECT_THAT(faults[0].message, ::testing::MatchesRegex("left the GL state changed on canvas " +
                                                               std::to_string(canvas) + ": " + c.reported))
            << c.name;
    }
}

TEST_F(GlStateTest, TheGuardPutsEachBackAndTheHostDrawsAsBefore) {
    g_guarded = true;
    // The host's texel over the black canvas: half its colour, full alpha.
    const int a = kBaselineTexel[3];
    // The host's texel is blended over black with its own alpha. If the texel were (200, 100, 50,
    // 128), the expected pixel would be (100, 50, 25, 255) by integer division: 200*128/255 = 100.
    const std::array<int, 4> want{kBaselineTexel[0] * a / 255, kBaselineTexel[1] * a / 255, kBaselineTexel[2] * a / 255,
                                  255};
    for (const Case& c : cases()) {
        g_case = &c;
        std::string error;
        auto image = host().service<Canvases>().draw(canvas, &error);
        ASSERT_TRUE(image) << error;
        // Both snapshots come from the same fixed order, so only the values can differ.
        ASSERT_EQ(g_before.size(), g_after.size());
        for (size_t i = 0; i < g_before.size(); ++i) {
            // Each pair compares name and value; the name in the message tells which setting the
            // guard did not put back.
            EXPECT_EQ(g_before[i], g_after[i]) << c.name << ": " << g_before[i].first;
        }
        // Two corners, the centre and a point near the bottom-left edge, to show that the host's
        // triangle still covers the whole canvas.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 29}, std::pair{20, 15}, std::pair{3, 27}}) {
            auto px = image->pixel(x, y);
            for (size_t i = 0; i < 4; ++i) {
                // A tolerance of 1 absorbs rounding in blending.
                EXPECT_NEAR(px[i], want[i], 1) << c.name << " at " << x << "," << y << " channel " << i;
            }
        }
        // count() is used rather than take(), so any fault left here also fails the test in
        // TearDown.
        EXPECT_EQ(host().faults().count(), 0u) << c.name;
    }
}

}  // namespace
}  // namespace kelvane::devhost::testing
