/*
 * Checks the spectrum renderer against a real headless GL context. It covers the vertex lists for
 * each draw mode, bar geometry and colours, vertex-buffer growth, the GL bindings it leaves
 * behind, and how it works across several contexts. The fixture makes the shared test context
 * current, builds the spectrum program and initialises a renderer on it. TearDown makes the
 * context current again before releasing both. Pixel checks go through devhost::render_canvas,
 * which runs the draw and returns the framebuffer's contents. Vertex-only checks call draw
 * directly and read renderer.vertices().
 */
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "devhost/services/canvas_renderer.h"
#include "platform/gl_proc.h"
#include "tests/zephalo/render/gl_test_context.h"
#include "zephalo/render/spectrum_shader.h"
#include "zephalo/render/visualizer_renderer.h"

namespace kelvane::plugin::zephalo {
namespace {

using devhost::CanvasImage;

struct Bars {
    std::vector<float> smoothed;
    std::vector<float> peaks;
    SpectrumLevels view() const { return {smoothed, peaks}; }
};

// Peaks default to zero for every bar. That keeps every peak under the 0.01 level at which the
// cases below start drawing caps and peak segments.
Bars bars(std::vector<float> smoothed, std::vector<float> peaks = {}) {
    if (peaks.empty()) peaks.assign(smoothed.size(), 0.0f);
    return {std::move(smoothed), std::move(peaks)};
}

// Odd bars are full with no peak, even bars silent with a full peak. Every line segment and every
// peak segment between neighbours therefore spans the whole height.
Bars alternating(size_t n) {
    Bars b;
    for (size_t i = 0; i < n; ++i) {
        b.smoothed.push_back(i % 2 ? 1.0f : 0.0f);
        b.peaks.push_back(i % 2 ? 0.0f : 1.0f);
    }
    return b;
}

// In GL 3.3, GL_BUFFER_SIZE is read through a binding target rather than a buffer name, hence the
// temporary bind. The previous copy-read binding is put back so the renderer's state is left as it
// was.
size_t buffer_size(GLuint buffer) {
    GLint saved = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER, &saved);  // the binding query of GL 3.3
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(saved));
    return static_cast<size_t>(size);
}

GLint gl_int(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

// Only red, green and blue are compared, each against the wanted channel scaled to 0 to 255, with
// two levels of slack for rounding; alpha is not checked.
void expect_rgb(const CanvasImage& image, int x, int y, const Rgba& want) {
    const auto p = image.pixel(x, y);
    SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
    EXPECT_NEAR(p[0], want.r * 255.0f, 2.0f);
    EXPECT_NEAR(p[1], want.g * 255.0f, 2.0f);
    EXPECT_NEAR(p[2], want.b * 255.0f, 2.0f);
}

// Makes vertex arrays in the current context (each bound once, so it exists)
// until one's name is above `above`, or 4096 were made.
std::vector<GLuint> take_vertex_array_names(GLuint above) {
    std::vector<GLuint> names;
    // With `above` of 0 exactly one array is made, since any generated name is above 0. The 4096
    // cap ends the loop if names never pass `above`.
    while (names.size() < 4096 && (names.empty() || names.back() <= above)) {
        GLuint id = 0;
        glGenVertexArrays(1, &id);
        // A generated name is not yet an object; binding creates it, and glIsVertexArray is false
        // until then.
        glBindVertexArray(id);
        names.push_back(id);
    }
    glBindVertexArray(0);
    return names;
}

// Blank means zero alpha, as every canvas in these tests is cleared to transparent black.
bool blank(const CanvasImage& image, int x, int y) {
    return image.pixel(x, y)[3] == 0;
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        gl = tests::test_gl_context();
        ASSERT_NE(gl, nullptr);
        // The program and the renderer's GL objects are made in whichever context is current, so
        // this must come first.
        ASSERT_TRUE(gl->make_current());
        shader.reset(build_spectrum_program());
        ASSERT_NE(shader.program(), 0u);
        renderer.init(&shader);
        // Full opacity makes drawn pixels carry the exact colours the colour cases compare.
        style.bar_opacity = 1.0f;
    }
    void TearDown() override {
        if (gl) {
            // GL objects are deleted in the current context, so the test context is made current
            // again in case a test left another one current.
            EXPECT_TRUE(gl->make_current());
        }
        renderer.release_gl();
        shader.reset();
    }

    SpectrumLook look(DrawMode mode, bool show_peaks = true) const {
        // Line thickness 2 and dot spacing 6: the dotted counts below are worked out from that
        // spacing.
        return SpectrumLook{&style, show_peaks, mode, 2.0f, 6.0f};
    }

    // Draws into a fresh framebuffer of the rectangle's size, cleared to
    // transparent black, and reads it back.
    CanvasImage draw_image(const Bars& b, int width, int height, const SpectrumLook& l) {
        unsigned gl_error = 0;
        std::string error;
        const auto image = devhost::render_canvas(
            {width, height, {0, 0, 0, 0}},
            [&] {
                renderer.draw(b.view(), {0, 0, width, height}, canvas_projection(width, height), l);
            },
            &gl_error, &error);
        // A failed render or any GL error fails the test; an empty CanvasImage is then returned.
        EXPECT_TRUE(image) << error;
        EXPECT_EQ(gl_error, 0u);
        return image ? *image : CanvasImage{};
    }

    devhost::GlContext* gl = nullptr;
    ShaderProgram shader;
    VisualizerRenderer renderer;
    VisualizerStyle style;
};

TEST_F(RendererTest, VertexCountsPerMode) {
    struct Case {
        const char* name;
        Bars bars;
        DrawMode mode;
        bool show_peaks;
        int width, height;
        size_t vertices;
    };
    // Counts come in multiples of six. A flat bar is 6 and a full bar's body with rounded top is
    // 36. A bar cap adds 12, so 36 + 12 = 48 and 6 + 12 = 18. A zero or negative side, or an
    // unknown mode, gives none.
    const std::vector<Case> cases = {
        {"one bar of level 0 is a flat quad", bars({0}), DrawMode::bars, true, 400, 200, 6},
        {"one full bar with its peak", bars({1}, {1}), DrawMode::bars, true, 400, 200, 48},
        {"one full bar, peaks off", bars({1}, {1}), DrawMode::bars, false, 400, 200, 36},
        {"a peak of exactly 0.01 is not drawn as a bar cap", bars({0}, {0.01f}), DrawMode::bars, true, 400, 200, 6},
        {"a peak just above 0.01 is", bars({0}, {0.0101f}), DrawMode::bars, true, 400, 200, 18},
        {"one bar draws no line", bars({1}, {1}), DrawMode::line, true, 400, 200, 0},
        {"one bar draws no dots", bars({1}, {1}), DrawMode::dotted, true, 400, 200, 0},
        {"one segment, peaks below 0.01", bars({0.5f, 0.5f}, {0.0099f, 0}), DrawMode::line, true, 400, 200, 6},
        {"one end of a peak segment at 0.01 draws it", bars({0.5f, 0.5f}, {0.01f, 0}), DrawMode::line, true, 400, 200,
         12},
        // 200 px along at spacing 6: 33 intervals, 34 dots, twice with the peak segment.
        {"dotted segment", bars({0.5f, 0.5f}, {0.0099f, 0}), DrawMode::dotted, true, 400, 200, 34 * 6},
        {"dotted segment and its peak", bars({0.5f, 0.5f}, {0.01f, 0}), DrawMode::dotted, true, 400, 200, 68 * 6},
        {"a draw mode of no known value", bars({1, 1}, {1, 1}), static_cast<DrawMode>(7), true, 400, 200, 0},
        {"zero width", bars({1, 1}), DrawMode::bars, true, 0, 200, 0},
        {"negative height", bars({1, 1}), DrawMode::bars, true, 400, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The projection stays 400 by 200 while the rectangle varies. Each expected count matches
        // one draw alone, so vertices() holds only the latest draw.
        renderer.draw(c.bars.view(), {0, 0, c.width, c.height}, canvas_projection(400, 200),
                      look(c.mode, c.show_peaks));
        EXPECT_EQ(renderer.vertices().size(), c.vertices);
    }
}

TEST_F(RendererTest, SlotOfEightGivesGapOneWidthSevenCornerTwoPointFourFive) {
    const Bars b = bars({1, 1, 1, 1});
    const CanvasImage image = draw_image(b, 32, 20, look(DrawMode::bars, false));
    const auto& v = renderer.vertices();
    ASSERT_EQ(v.size(), 4 * 36u);
    // With slots of 32 / 4 = 8 px, bar 1 is expected to span x 8 to 15.
    const auto first = v.begin() + 36, last = v.begin() + 72;  // bar 1
    const auto [lo, hi] = std::minmax_element(first, last, [](auto& p, auto& q) { return p.x < q.x; });
    EXPECT_FLOAT_EQ(lo->x, 8.0f);
    EXPECT_FLOAT_EQ(hi->x, 15.0f);
    EXPECT_NEAR(v[36].y, 2.45f, 1e-5);   // the body starts one corner radius below the top
    EXPECT_NEAR(v[48].x, 10.45f, 1e-5);  // the left corner's centre...
    EXPECT_NEAR(v[49].y, 0.0f, 1e-5);    // ...and its topmost point

    // Columns 14 and 16 lie inside bars 1 and 2, either side of the gap.
    EXPECT_FALSE(blank(image, 14, 10));
    EXPECT_TRUE(blank(image, 15, 10));  // the gap
    EXPECT_FALSE(blank(image, 16, 10));
    EXPECT_TRUE(blank(image, 8, 0));  // rounded off
    EXPECT_FALSE(blank(image, 11, 0));

    // The same draw on 40 px, for the vertex list only: the wider slot shows the gap is not fixed
    // at one pixel.
    renderer.draw(bars({1, 1}).view(), {0, 0, 40, 20}, canvas_projection(40, 20), look(DrawMode::bars, false));
    const auto& w = renderer.vertices();
    const auto widest = std::max_element(w.begin(), w.begin() + 36, [](auto& p, auto& q) { return p.x < q.x; });
    EXPECT_FLOAT_EQ(widest->x, 18.0f);  // slot 20: a gap of 2
}

TEST_F(RendererTest, BarColoursInEveryColourMode) {
    // Every case carries the solid, theme and mesh settings at once, so each mode must pick its
    // own among them.
    const std::string common = R"("bar_opacity":1,"solid_color":"#00ff00","theme_color_indices":[1,2,3,4,5,6],)"
                               R"("mesh_color_a":"#ff0000","mesh_color_b":"#00ff00","mesh_color_c":"#0000ff")";
    const std::string red_to_blue =
        R"(,"gradient":[{"position":0,"color":"#ff0000"},{"position":1,"color":"#0000ff"}])";
    const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1};
    struct Case {
        const char* name;
        std::string json;
        ColorMode forced;  // for values no configuration text can give
        std::vector<Rgba> want;
    };
    // In frequency mode bar i of 4 takes the gradient at i / 4: bar 1 gets 0.75 red and 0.25 blue.
    // In amplitude mode a bar takes it at its level: the full bar is blue and the silent one red.
    const std::vector<Case> cases = {
        {"frequency",
         R"({"color_mode":"frequency",)" + common + red_to_blue + "}",
         ColorMode::frequency,
         {red, {0.75f, 0, 0.25f, 1}, {0.5f, 0, 0.5f, 1}, {0.25f, 0, 0.75f, 1}}},
        {"amplitude",
         R"({"color_mode":"amplitude",)" + common + red_to_blue + "}",
         ColorMode::amplitude,
         {{0, 0, 1, 1}, {0.5f, 0, 0.5f, 1}, {0.25f, 0, 0.75f, 1}, red}},
        {"solid", R"({"color_mode":"solid",)" + common + "}", ColorMode::solid, {green, green, green, green}},
        {"theme",
         R"({"color_mode":"theme",)" + common + "}",
         ColorMode::theme,
         {ANSI_PALETTE[1], ANSI_PALETTE[2], ANSI_PALETTE[4], ANSI_PALETTE[5]}},
        {"mesh",
         R"({"color_mode":"mesh",)" + common + "}",
         ColorMode::mesh,
         {red, {0.5f, 0.5f, 0, 1}, green, {0, 0.5f, 0.5f, 1}}},
        {"unknown mode is white",
         "{" + common + "}",
         static_cast<ColorMode>(9),
         {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
    };
    const Bars b = bars({1.0f, 0.5f, 0.75f, 0.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style = read_config(c.json).style;
        // The forced value replaces the parsed mode, which is the only way the unknown value 9
        // gets in.
        style.color_mode = c.forced;
        const CanvasImage image = draw_image(b, 40, 40, look(DrawMode::bars, false));
        // At slots of 10 px, x 4, 14 and 24 lie inside bars 0 to 2. Row 38 of 40 is inside every
        // bar that has height.
        for (int i = 0; i < 3; ++i) expect_rgb(image, 10 * i + 4, 38, c.want[static_cast<size_t>(i)]);
        // The silent bar has no height: its colour is only in its vertices.
        const auto& v = renderer.vertices();
        // Three bars of 36 vertices, then the silent bar's flat 6 last.
        ASSERT_EQ(v.size(), 3 * 36u + 6u);
        const ColorVertex& silent = v.back();
        EXPECT_NEAR(silent.r, c.want[3].r, 1e-5);
        EXPECT_NEAR(silent.g, c.want[3].g, 1e-5);
        EXPECT_NEAR(silent.b, c.want[3].b, 1e-5);
    }
}

TEST_F(RendererTest, RendersTheAnalyserWithTheConfiguration) {
    FftAnalyzer analyzer;
    analyzer.configure({2048, 8, 12.0f, 2.0f});
    std::vector<float> loud(2048);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = std::sin(static_cast<float>(i) * 0.3f);
    // One 2048-sample block of a sine, taken as one frame of 1/60 s, gives the analyser levels and
    // peaks to draw.
    analyzer.process(loud.data(), 2048, 1.0f / 60);
    const VisualizerConfig config = read_config(
        R"({"draw_mode":"line","line_thickness":4,"color_mode":"solid","solid_color":"#ff0000","bar_opacity":0.5})");
    unsigned gl_error = 0;
    std::string error;
    const auto image = devhost::render_canvas(
        {80, 40, {0, 0, 0, 0}},
        [&] {
            renderer.render(analyzer, {0, 0, 80, 40}, canvas_projection(80, 40), config);
        },
        &gl_error, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(gl_error, 0u);
    // Seven line segments, and a peak segment wherever either end's peak reaches 0.01.
    size_t segments = 0;
    // Eight bars give seven line segments. A peak segment is left out only when both its ends are
    // below 0.01, as in the vertex-count cases.
    for (size_t i = 0; i + 1 < 8; ++i) {
        if (!(analyzer.peaks()[i] < 0.01f && analyzer.peaks()[i + 1] < 0.01f)) ++segments;
    }
    EXPECT_EQ(renderer.vertices().size(), (7 + segments) * 6);
    // The configured bar_opacity of 0.5 reaches the vertices' alpha.
    EXPECT_FLOAT_EQ(renderer.vertices().front().a, 0.5f);
    size_t red = 0;
    // Counts pixels with strong red and little green: those covered by the solid red line.
    for (size_t p = 0; p < image->rgba.size(); p += 4) red += image->rgba[p] > 200 && image->rgba[p + 1] < 50;
    EXPECT_GT(red, 80u);
}

TEST_F(RendererTest, DottedFramesStayWithinTheDotLimit) {
    // Back to the default style, replacing the opaque one SetUp set.
    style = VisualizerStyle{};
    // Default settings on the panel's canvas, at their worst: every segment
    // spans the whole height. 63 line and 63 peak segments of 200.1 px at
    // spacing 6: 34 dots each, far below the limit and not thinned.
    renderer.draw(alternating(64).view(), {0, 0, 400, 200}, canvas_projection(400, 200), look(DrawMode::dotted));
    EXPECT_EQ(renderer.vertices().size(), 126u * 34u * 6u);

    // 512 bars on a tall canvas would ask for about 680,000 dots.
    for (float thickness : {0.5f, 2.0f, 20.0f}) {
        SCOPED_TRACE(thickness);
        const Bars b = alternating(512);
        unsigned gl_error = 0;
        std::string error;
        const auto image = devhost::render_canvas(
            {400, 400, {0, 0, 0, 0}},
            [&] {
                // The 4000 px rectangle with spacing 1 sets the dot count. The 400 px framebuffer
                // only gives the draw a target whose GL errors are checked.
                renderer.draw(b.view(), {0, 0, 4000, 4000}, canvas_projection(4000, 4000),
                              SpectrumLook{&style, true, DrawMode::dotted, thickness, 1.0f});
            },
            &gl_error, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(gl_error, 0u);
        const size_t dots = renderer.vertices().size() / 6;
        EXPECT_LE(dots, kMaxDotsPerFrame);
        EXPECT_GE(dots, 6000u);  // thinned by a common factor, not cut down to the segment ends
    }
}

TEST_F(RendererTest, VertexBufferGrowsToTwiceTheNeedAndNeverShrinks) {
    // Right after init, before any upload, the buffer is already allocated at this size, by the
    // renderer's count and by GL's.
    EXPECT_EQ(renderer.vbo_capacity(), 18432u);
    EXPECT_EQ(buffer_size(renderer.vbo()), 18432u);

    std::vector<ColorVertex> vertices(1000);
    // 1000 vertices growing the buffer to 48000 bytes means 24 bytes per ColorVertex doubled; 1008
    // × 48 below follows the same rule.
    renderer.upload(vertices);
    EXPECT_EQ(renderer.vbo_capacity(), 48000u);
    EXPECT_EQ(buffer_size(renderer.vbo()), 48000u);
    vertices.resize(500);
    // Uploading less leaves the allocation at 48000.
    renderer.upload(vertices);
    EXPECT_EQ(buffer_size(renderer.vbo()), 48000u);

    // The same through a frame: 21 full bars with peaks are 1008 vertices.
    VisualizerRenderer fresh;
    // A new renderer starts at the initial capacity, so the 1008 vertices must grow it from within
    // draw itself.
    fresh.init(&shader);
    const Bars b = bars(std::vector<float>(21, 1.0f), std::vector<float>(21, 1.0f));
    unsigned gl_error = 0;
    const auto image = devhost::render_canvas(
        {210, 50, {0, 0, 0, 0}},
        [&] {
            fresh.draw(b.view(), {0, 0, 210, 50}, canvas_projection(210, 50), look(DrawMode::bars));
        },
        &gl_error, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(fresh.vertices().size(), 1008u);
    EXPECT_EQ(fresh.vbo_capacity(), 1008u * 48u);
    EXPECT_EQ(buffer_size(fresh.vbo()), 1008u * 48u);
    // TearDown releases only the fixture's renderer, so this one is released here.
    fresh.release_gl();
}

TEST_F(RendererTest, DrawingRestoresTheHostsBindings) {
    // The host's own program, buffer and vertex array, which the renderer must find still bound
    // after each call.
    ShaderProgram host_program(build_spectrum_program());
    GLuint host_buffer = 0, host_vao = 0;
    glGenBuffers(1, &host_buffer);
    glGenVertexArrays(1, &host_vao);
    const auto bind_host_state = [&] {
        glUseProgram(host_program.program());
        glBindBuffer(GL_ARRAY_BUFFER, host_buffer);
        glBindVertexArray(host_vao);
    };
    const auto expect_host_state = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(gl_int(GL_CURRENT_PROGRAM), static_cast<GLint>(host_program.program()));
        EXPECT_EQ(gl_int(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(host_buffer));
        EXPECT_EQ(gl_int(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(host_vao));
    };

    VisualizerRenderer fresh;
    // Bound before init too, since init already makes GL objects.
    bind_host_state();
    fresh.init(&shader);
    expect_host_state("init");

    const Bars b = bars({1, 0.5f, 0.2f}, {1, 1, 1});
    unsigned gl_error = 0;
    auto image = devhost::render_canvas(
        {30, 30, {0, 0, 0, 0}},
        [&] {
            bind_host_state();
            fresh.draw(b.view(), {0, 0, 30, 30}, canvas_projection(30, 30), look(DrawMode::bars));
            expect_host_state("draw");
            // upload is called on its own as well, re-sending the vertices the draw just built.
            fresh.upload(fresh.vertices());
            expect_host_state("upload");
        },
        &gl_error, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(gl_error, 0u);
    // Bar 0 is full height and x 5 lies inside it, so the draw reached the framebuffer despite the
    // host's bindings.
    EXPECT_FALSE(blank(*image, 5, 25));

    // Bindings go back to zero so later tests in the shared context start from the default state.
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    fresh.release_gl();
    glDeleteVertexArrays(1, &host_vao);
    glDeleteBuffers(1, &host_buffer);
}

TEST_F(RendererTest, EachContextGetsItsOwnVertexArrayOverTheOneBuffer) {
    std::string error;
    // A context sharing objects with the test context. Buffers are shared between them, but vertex
    // arrays are per context in GL.
    std::unique_ptr<devhost::GlContext> second = gl->create_shared(&error);
    ASSERT_TRUE(second) << error;
    const void* first_context = platform::current_gl_context();
    // SetUp's init made one vertex array, recorded under the first context's native handle.
    ASSERT_EQ(renderer.vao_by_context().count(first_context), 1u);
    const uint32_t first_vao = renderer.vao_by_context().at(first_context);
    const GLuint vbo = renderer.vbo();
    // With a bound of 0 this makes exactly one array. Its name shows how far the first context has
    // handed out names.
    std::vector<GLuint> probe = take_vertex_array_names(0);
    const GLuint first_context_high = probe.back();

    ASSERT_TRUE(second->make_current());
    const void* second_context = platform::current_gl_context();
    ASSERT_NE(second_context, first_context);
    // Vertex array names are per context. Names are taken here until they pass
    // those in use in the first context, and there until they reach the
    // renderer's: the first context then holds a host array of the same name as
    // the second context's, which deleting by name in the wrong context would hit.
    std::vector<GLuint> taken = take_vertex_array_names(first_context_high);
    // Drawn with the second context current, so the renderer makes a vertex array for that context
    // over the same buffer.
    const CanvasImage image = draw_image(bars({1, 1}, {1, 1}), 20, 20, look(DrawMode::bars));
    EXPECT_FALSE(blank(image, 4, 15));  // the shared buffer feeds the second context's vertex array
    ASSERT_EQ(renderer.vao_by_context().size(), 2u);
    const uint32_t second_vao = renderer.vao_by_context().at(second_context);
    EXPECT_TRUE(glIsVertexArray(second_vao));
    glBindVertexArray(second_vao);
    EXPECT_EQ(gl_int(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(second_vao));
    GLint source = 0;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
    EXPECT_EQ(source, static_cast<GLint>(vbo));
    glBindVertexArray(0);

    // Released in the first context: its vertex array and the buffer go, the
    // second context's vertex array cannot be deleted from here and is forgotten.
    ASSERT_TRUE(gl->make_current());
    // Names are taken in the first context up to the second context's array name, so this context
    // now holds a host array of that same name.
    std::vector<GLuint> host_arrays = take_vertex_array_names(second_vao - 1);
    ASSERT_NE(std::find(host_arrays.begin(), host_arrays.end(), second_vao), host_arrays.end());
    EXPECT_TRUE(glIsVertexArray(first_vao));
    // Released from the first context, release_gl deletes only this context's array. Deleting
    // second_vao by name here would hit the host array checked just below.
    renderer.release_gl();
    EXPECT_FALSE(glIsVertexArray(first_vao));
    for (GLuint id : host_arrays) EXPECT_TRUE(glIsVertexArray(id)) << "host vertex array " << id;
    glDeleteVertexArrays(static_cast<GLsizei>(host_arrays.size()), host_arrays.data());
    // The buffer is shared, so deleting it from the first context removes it for both.
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_TRUE(renderer.vao_by_context().empty());
    EXPECT_EQ(renderer.vbo_capacity(), 0u);

    ASSERT_TRUE(second->make_current());
    // The second context's array survives release: it is only forgotten, and the test deletes it
    // itself.
    EXPECT_TRUE(glIsVertexArray(second_vao));
    // After release a draw does nothing, in any context.
    const CanvasImage after = draw_image(bars({1, 1}, {1, 1}), 20, 20, look(DrawMode::bars));
    EXPECT_TRUE(blank(after, 4, 15));
    EXPECT_TRUE(renderer.vao_by_context().empty());
    // A copy, because glDeleteVertexArrays takes a non-const pointer and second_vao is const.
    GLuint leftover = second_vao;
    glDeleteVertexArrays(1, &leftover);
    // Each array the test made is deleted in the context that made it.
    glDeleteVertexArrays(static_cast<GLsizei>(taken.size()), taken.data());
    ASSERT_TRUE(gl->make_current());
    glDeleteVertexArrays(static_cast<GLsizei>(probe.size()), probe.data());
    second.reset();
}

}  // namespace
}  // namespace kelvane::plugin::zephalo
