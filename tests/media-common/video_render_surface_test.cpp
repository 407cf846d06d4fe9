// The video surface drawing into a canvas of the development host (headless
// Mesa), read back pixel by pixel, with its GL objects followed in the registry.
#include <glad/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "debug/debug_logger.h"
#include "debug/gl_object_registry.h"
#include "media-common/video_render_surface.h"
#include "platform/gl_proc.h"
#include "plugin_support/gl_state_guard.h"
#include "tests/devhost/host_fixture.h"

namespace kelvane::plugin::media {
namespace {

using devhost::Canvases;
using devhost::CanvasImage;

// What the canvas's draw callback does in the current test.
std::function<void(const CanvasInfo&)> g_draw;

// The host calls this for every draw of the canvas. It forwards to g_draw only while a test's
// draw() has set it; any other draw does nothing but restore state.
void draw_canvas(const CanvasInfo* info, void*) {
    // The surface leaves its bindings behind; the host's state comes back here.
    GlStateGuard guard;
    if (g_draw) g_draw(*info);
}

// Keeps the messages of the diagnostics logger while it lives.
class CapturedDiagnostics {
public:
    // The logger takes ownership of the Sink; the pointer it hands back is kept only so the
    // destructor can remove that same sink.
    CapturedDiagnostics() { sink_ = debug::DebugLogger::instance().add_sink(std::make_unique<Sink>(this)); }
    ~CapturedDiagnostics() { debug::DebugLogger::instance().remove_sink(sink_); }
    // Returns a copy taken under the lock, so callers can read while the logger may still be
    // writing through the sink.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    size_t count_containing(const std::string& part) const {
        size_t n = 0;
        // Counts lines, not occurrences: a line holding `part` twice still adds 1.
        for (const std::string& l : lines()) n += l.find(part) != std::string::npos ? 1u : 0u;
        return n;
    }

private:
    struct Sink : debug::DebugLogSink {
        explicit Sink(CapturedDiagnostics* to) : owner(to) {}
        // Locks the owner's mutex because the logger may call write from a thread other than the
        // test's. The text is built from message and length together.
        void write(const debug::DebugLogRecord& record) override {
            std::lock_guard lock(owner->mutex_);
            owner->lines_.emplace_back(record.message, record.length);
        }
        // Raw back pointer: the sink must not write after its owner is gone, which the owner's
        // destructor ensures by removing it.
        CapturedDiagnostics* owner;
    };
    // mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    debug::DebugLogSink* sink_ = nullptr;
};

// A frame whose rows down to `split` are one colour and the rest another.
std::vector<uint8_t> two_band_frame(int width, int height, int split, std::array<uint8_t, 4> top,
                                    std::array<uint8_t, 4> bottom) {
    // The size is computed in size_t, so the multiplication cannot overflow int. For example, 1920
    // x 1080 x 4 = 8,294,400 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Rows with y below `split` take `top`. A split equal to the height gives a single-colour
        // frame, as the 64x48 frames with split 48 are.
        const std::array<uint8_t, 4>& c = y < split ? top : bottom;
        for (int x = 0; x < width; ++x) {
            // Pixels are tightly packed RGBA, row after row. Pixel (2, 1) of a 64-wide frame
            // starts at (1*64 + 2)*4 = 264.
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            for (size_t i = 0; i < 4; ++i) pixels[at + i] = c[i];
        }
    }
    return pixels;
}

constexpr std::array<uint8_t, 4> kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255},
    kBlack{0, 0, 0, 255};

// A descriptor with every entry null is enough to put a plug-in on the roster; the test only needs
// that plug-in's host object to make a panel and a canvas.
const PluginDescriptor kPainter = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class VideoRenderSurfaceTest : public devhost::testing::DevhostTest {
protected:
    // A plug-in is registered first, because panels and canvases are made through its host table.
    // The 400x400 canvas is then placed in a right-hand panel, with draw_canvas as its callback.
    void SetUp() override {
        devhost::PluginOptions o;
        o.name = "painter";
        devhost::Plugin* p = host().roster().add(&kPainter, o);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(host().gl().context(), nullptr) << host().gl().error();
        KelvaneHost* h = p->host_object();
        const KelvaneHostTable* t = h->table;
        const int32_t panel = t->create_widget_panel(h, "right", 0.5f, "Video");
        canvas_ = t->create_canvas(h, 400, 400);
        t->set_draw_callback(h, canvas_, draw_canvas, nullptr);
        t->set_panel_root(h, panel, canvas_);
        // The registry is process-wide. Remembering how many records existed here lets records()
        // show only those made by this test.
        records_from_ = debug::GlObjectRegistry::instance().records().size();
    }
    void TearDown() override {
        // g_draw is cleared before the base teardown. A draw during teardown must not call a
        // lambda that still refers to the finished test's locals.
        g_draw = nullptr;
        DevhostTest::TearDown();
    }
    // Runs `fn` inside one draw of the canvas and returns what it shows.
    CanvasImage draw(std::function<void(const CanvasInfo&)> fn) {
        // fn is only set for this one draw. The surface's GL calls run inside it because the
        // canvas's context is current there.
        g_draw = std::move(fn);
        std::string error;
        std::optional<CanvasImage> image = host().service<Canvases>().draw(canvas_, &error);
        g_draw = nullptr;
        // On failure an empty image is returned, and the failed expectation already marks the
        // test.
        EXPECT_TRUE(image) << error;
        return image ? *image : CanvasImage{};
    }
    // Each channel may differ by up to 2, to allow for rounding when the texture is sampled.
    static void expect_pixel(const CanvasImage& image, int x, int y, std::array<uint8_t, 4> want) {
        const std::array<uint8_t, 4> got = image.pixel(x, y);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i], want[i], 2) << "at " << x << "," << y << " channel " << i;
        }
    }

    // The registry's records made during this test.
    std::vector<debug::GlObjectRecord> records() const {
        std::vector<debug::GlObjectRecord> all = debug::GlObjectRegistry::instance().records();
        // The first records_from_ entries are taken to be the ones that existed at SetUp, so what
        // remains is this test's.
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(records_from_));
        return all;
    }
    // Only records that are still alive and owned by `owner` are kept. Records of released objects
    // are left out, so a released surface shows none.
    std::vector<debug::GlObjectRecord> alive_of(const void* owner) const {
        std::vector<debug::GlObjectRecord> out;
        for (const debug::GlObjectRecord& r : records()) {
            if (r.owner == owner && r.alive) out.push_back(r);
        }
        return out;
    }

    // canvas_ is the handle given by create_canvas in SetUp. Every draw() of the test renders this
    // canvas.
    WidgetHandle canvas_ = 0;
    size_t records_from_ = 0;
};

// Worked row: 1920x1080 in 400x400 scales by 400/1920, so the picture is 225 high and y = (400 -
// 225) / 2 = 87.5. The tall frame gives the same numbers on x. With zero source sizes, or with the
// last flag true, the quad covers the whole target. 1280x720 in 640x360 has the same aspect and
// fills exactly.
TEST(FitVideoQuad, LetterboxPillarboxAndFill) {
    struct Row {
        VideoDrawParams params;
        FittedQuad want;
    };
    const Row rows[] = {
        {{400, 400, 1920, 1080, false}, {0, 87.5f, 400, 225}}, {{400, 400, 1080, 1920, false}, {87.5f, 0, 225, 400}},
        {{400, 400, 0, 0, false}, {0, 0, 400, 400}},           {{400, 400, 1920, 1080, true}, {0, 0, 400, 400}},
        {{640, 360, 1280, 720, false}, {0, 0, 640, 360}},
    };
    for (const Row& r : rows) {
        const FittedQuad q = fit_video_quad(r.params);
        EXPECT_FLOAT_EQ(q.x, r.want.x);
        EXPECT_FLOAT_EQ(q.y, r.want.y);
        EXPECT_FLOAT_EQ(q.width, r.want.width);
        EXPECT_FLOAT_EQ(q.height, r.want.height);
    }
}

// The sampled rows bracket each edge. 86/89 straddle 87.5, and 198/202 straddle the band split at
// 87.5 + 225/2 = 200. 311/314 straddle 312.5, so a flipped or shifted picture fails.
TEST_F(VideoRenderSurfaceTest, AWideFrameIsLetterboxedWithItsFirstRowAtTheTop) {
    VideoRenderSurface surface;
    // Red above, blue below: upside down would put blue at the top.
    const std::vector<uint8_t> wide = two_band_frame(1920, 1080, 540, kRed, kBlue);
    const CanvasImage image = draw([&](const CanvasInfo& info) {
        // init() is called inside the draw because GL objects can only be made while the canvas's
        // context is current.
        ASSERT_TRUE(surface.init());
        surface.upload_frame(wide.data(), 1920, 1080, 1);
        surface.draw({info.width, info.height, 1920, 1080, false});
    });
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 400);
    // The 400 x 225 picture spans rows 87.5 to 312.5; the bars stay black.
    for (int x : {1, 200, 398}) {
        expect_pixel(image, x, 2, kBlack);
        expect_pixel(image, x, 86, kBlack);
        expect_pixel(image, x, 89, kRed);
        expect_pixel(image, x, 198, kRed);
        expect_pixel(image, x, 202, kBlue);
        expect_pixel(image, x, 311, kBlue);
        expect_pixel(image, x, 314, kBlack);
        expect_pixel(image, x, 398, kBlack);
    }
    // The host's fault count stays at zero, so the surface's GL work raised no fault in the host.
    EXPECT_EQ(host().faults().count(), 0u);

    // A tall frame is pillarboxed.
    const std::vector<uint8_t> tall = two_band_frame(1080, 1920, 960, kGreen, kBlue);
    const CanvasImage pillar = draw([&](const CanvasInfo& info) {
        // init() is not repeated: the surface stays initialised from one draw to the next in the
        // same context. Serial 2 differs from 1, so this frame is uploaded.
        surface.upload_frame(tall.data(), 1080, 1920, 2);
        surface.draw({info.width, info.height, 1080, 1920, false});
    });
    expect_pixel(pillar, 86, 100, kBlack);
    expect_pixel(pillar, 89, 100, kGreen);
    expect_pixel(pillar, 311, 300, kBlue);
    expect_pixel(pillar, 314, 300, kBlack);
    // release() also runs inside a draw, so that the objects are deleted in the context that made
    // them.
    draw([&](const CanvasInfo&) { surface.release(); });
}

TEST_F(VideoRenderSurfaceTest, AFrameIsUploadedOncePerSerialAndSizeAndOnlyASizeChangeMakesANewTexture) {
    VideoRenderSurface surface;
    debug::GlObjectRegistry& registry = debug::GlObjectRegistry::instance();
    // value_or covers a process in which no such texture has been made yet. Only the differences
    // from `before` are checked, since other tests feed the same counters.
    const debug::GlObjectStats before = registry.stats("VideoRenderSurface/texture").value_or(debug::GlObjectStats{});
    const std::vector<uint8_t> red = two_band_frame(64, 48, 48, kRed, kRed);
    const std::vector<uint8_t> green = two_band_frame(64, 48, 48, kGreen, kGreen);
    const std::vector<uint8_t> blue = two_band_frame(64, 48, 48, kBlue, kBlue);
    // With the last flag true the frame fills the canvas, so the centre pixel shows the frame's
    // single colour.
    auto shown = [&](const std::vector<uint8_t>& pixels, uint64_t serial) {
        return draw([&](const CanvasInfo& info) {
                   ASSERT_TRUE(surface.init());
                   surface.upload_frame(pixels.data(), 64, 48, serial);
                   surface.draw({info.width, info.height, 64, 48, true});
               })
            .pixel(200, 200);
    };
    EXPECT_EQ(shown(red, 5), kRed);
    // Same serial and same size: the upload is skipped, and the red texture stays on screen.
    EXPECT_EQ(shown(green, 5), kRed) << "the same serial and size was uploaded again";
    EXPECT_EQ(shown(green, 6), kGreen);
    // Serial 0 is never treated as seen, so both serial-0 frames replace the picture.
    EXPECT_EQ(shown(blue, 0), kBlue) << "serial 0 is uploaded every time";
    EXPECT_EQ(shown(red, 0), kRed);
    EXPECT_EQ(surface.last_frame_serial(), 0u);
    debug::GlObjectStats after = registry.stats("VideoRenderSurface/texture").value();
    // Five uploads of one size made one texture; a later frame of that size reuses it.
    EXPECT_EQ(after.created - before.created, 1u) << "a frame of the same size reallocated the texture";
    EXPECT_EQ(after.released - before.released, 0u);

    // A new size: the old texture goes and a new one comes, both reported.
    const std::vector<uint8_t> larger = two_band_frame(128, 96, 96, kGreen, kGreen);
    const CanvasImage image = draw([&](const CanvasInfo& info) {
        // A new size with a new serial: the old texture is released and a new one created, hence
        // created +2 and released +1 since `before`.
        surface.upload_frame(larger.data(), 128, 96, 7);
        surface.draw({info.width, info.height, 128, 96, true});
    });
    EXPECT_EQ(image.pixel(200, 200), kGreen);
    EXPECT_EQ(surface.texture_width(), 128);
    after = registry.stats("VideoRenderSurface/texture").value();
    EXPECT_EQ(after.created - before.created, 2u);
    EXPECT_EQ(after.released - before.released, 1u);
    EXPECT_NE(surface.texture(), 0u);
    draw([&](const CanvasInfo&) { surface.release(); });
}

// release() must delete all four GL objects in their own context and reset the surface. A second
// release() is a no-op, and init() afterwards builds a working set anew.
TEST_F(VideoRenderSurfaceTest, ReleaseDeletesEveryObjectAndInitStartsAfresh) {
    VideoRenderSurface surface;
    const std::vector<uint8_t> red = two_band_frame(32, 32, 32, kRed, kRed);
    std::array<uint32_t, 4> names{};
    void* context = nullptr;
    draw([&](const CanvasInfo& info) {
        ASSERT_TRUE(surface.init());
        surface.upload_frame(red.data(), 32, 32, 1);
        surface.draw({info.width, info.height, 32, 32, false});
        // The names are captured while the context is current, so the glIs* checks after release
        // test the same names.
        names = {surface.program(), surface.vertex_array(), surface.vertex_buffer(), surface.texture()};
        context = platform::current_gl_context();
    });
    EXPECT_NE(context, nullptr);
    EXPECT_EQ(surface.owner_context(), context);
    const std::vector<debug::GlObjectRecord> alive = alive_of(&surface);
    // Four objects: program, vertex array, vertex buffer and texture, each recorded against the
    // context current at init.
    ASSERT_EQ(alive.size(), 4u);
    for (const debug::GlObjectRecord& r : alive) {
        EXPECT_EQ(r.owner_name, "VideoRenderSurface");
        EXPECT_EQ(r.context, context);
    }

    std::array<GLboolean, 4> still{};
    draw([&](const CanvasInfo&) {
        surface.release();
        // glIs* only means something in the context that owned the names, so the checks run inside
        // the same draw.
        still = {glIsProgram(names[0]), glIsVertexArray(names[1]), glIsBuffer(names[2]), glIsTexture(names[3])};
    });
    for (size_t i = 0; i < still.size(); ++i) EXPECT_EQ(still[i], GL_FALSE) << "object " << i << " still exists";
    EXPECT_FALSE(surface.initialized());
    EXPECT_EQ(surface.program(), 0u);
    EXPECT_EQ(surface.texture(), 0u);
    EXPECT_EQ(surface.texture_width(), 0);
    EXPECT_EQ(surface.owner_context(), nullptr);
    EXPECT_TRUE(alive_of(&surface).empty());
    // Released records stay in the registry; each one of this surface must show it was released in
    // its own context.
    for (const debug::GlObjectRecord& r : records()) {
        if (r.owner == &surface) {
            EXPECT_FALSE(r.released_in_wrong_context) << r.label;
        }
    }
    EXPECT_EQ(host().faults().count(), 0u);

    // Release again: nothing. Init again: fresh objects that draw.
    const CanvasImage image = draw([&](const CanvasInfo& info) {
        // release() on an already released surface must do nothing. init() then starts afresh in
        // the unchanged context, so owner_context matches the first one.
        surface.release();
        ASSERT_TRUE(surface.init());
        surface.upload_frame(red.data(), 32, 32, 1);
        surface.draw({info.width, info.height, 32, 32, false});
    });
    EXPECT_EQ(image.pixel(200, 200), kRed);
    EXPECT_EQ(surface.owner_context(), context);
    draw([&](const CanvasInfo&) { surface.release(); });
}

// A draw before any upload, uploads with null pixels or zero width, and a draw into a zero-wide
// target must all leave the canvas black.
TEST_F(VideoRenderSurfaceTest, NothingIsDrawnBeforeTheFirstUploadOrIntoAnEmptyTarget) {
    VideoRenderSurface surface;
    const CanvasImage image = draw([&](const CanvasInfo& info) {
        ASSERT_TRUE(surface.init());
        surface.draw({info.width, info.height, 64, 48, false});
        const std::vector<uint8_t> red = two_band_frame(8, 8, 8, kRed, kRed);
        // Neither a null pointer nor a zero width makes a texture, which the check of texture()
        // confirms.
        surface.upload_frame(nullptr, 8, 8, 1);
        surface.upload_frame(red.data(), 0, 8, 1);
        EXPECT_EQ(surface.texture(), 0u);
        surface.upload_frame(red.data(), 8, 8, 1);
        // A valid texture now exists; only the zero target width keeps this draw from showing it.
        surface.draw({0, info.height, 8, 8, false});
    });
    EXPECT_EQ(image.pixel(200, 200), kBlack);
    draw([&](const CanvasInfo&) { surface.release(); });
}

// The fragment shader uses an undeclared identifier, so compilation fails. Init must then report
// the error and keep no program.
TEST_F(VideoRenderSurfaceTest, AShaderThatDoesNotCompileFailsInitAndLeavesNoProgram) {
    CapturedDiagnostics diagnostics;
    const char* bad_fragment = "\n#version 330 core\nout vec4 frag_color;\nvoid main() { frag_color = oops; }\n";
    VideoRenderSurface surface("\n#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n", bad_fragment);
    bool ok = true;
    draw([&](const CanvasInfo&) { ok = surface.init(); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(surface.initialized());
    EXPECT_EQ(surface.program(), 0u);
    // Exactly one compile error line is logged per init attempt.
    EXPECT_EQ(diagnostics.count_containing("Shader compile error: "), 1u);
    EXPECT_TRUE(alive_of(&surface).empty());
    // A later call tries again (and fails again, leaving nothing behind).
    draw([&](const CanvasInfo&) { ok = surface.init(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(diagnostics.count_containing("Shader compile error: "), 2u);
    EXPECT_EQ(host().faults().count(), 0u);
}

TEST_F(VideoRenderSurfaceTest, DestroyingAnInitialisedSurfaceReportsTheLeakVisibly) {
    CapturedDiagnostics diagnostics;
    { VideoRenderSurface never_initialised; }
    EXPECT_EQ(diagnostics.count_containing("destroyed without release()"), 0u);
    auto surface = std::make_unique<VideoRenderSurface>();
    draw([&](const CanvasInfo&) { ASSERT_TRUE(surface->init()); });
    // Destroying an initialised surface outside any draw, without release(), is what must produce
    // the leak line.
    surface.reset();
    EXPECT_EQ(diagnostics.count_containing("VideoRenderSurface destroyed without release() \u2014 GL resources leaked"),
              1u);
    // The process-wide logger passes errors on to standard error as well.
    EXPECT_GE(debug::DebugLogger::instance().sink_count(), 2u);
}

// After the host replaced its context, the old names mean other objects in
// the new one (or nothing): release must not delete them.
TEST_F(VideoRenderSurfaceTest, AReleaseAfterAContextResetDeletesNothingOfTheNewContext) {
    CapturedDiagnostics diagnostics;
    VideoRenderSurface surface;
    const std::vector<uint8_t> red = two_band_frame(16, 16, 16, kRed, kRed);
    draw([&](const CanvasInfo& info) {
        ASSERT_TRUE(surface.init());
        surface.upload_frame(red.data(), 16, 16, 1);
        surface.draw({info.width, info.height, 16, 16, false});
    });
    const std::array<uint32_t, 4> names = {surface.program(), surface.vertex_array(), surface.vertex_buffer(),
                                           surface.texture()};
    std::string error;
    // replace() gives the host a new context. The surface's names now mean nothing there, or other
    // objects made in it.
    ASSERT_TRUE(host().gl().replace(&error)) << error;

    // Objects of the new context under the surface's old names.
    std::array<GLuint, 4> theirs{};
    std::array<GLboolean, 4> alive{};
    draw([&](const CanvasInfo&) {
        GLuint vao = 0, vbo = 0, tex = 0;
        // Names are generated in the new context until each kind reaches the surface's old name,
        // with at most 8 rounds. Each name is bound after it is generated, because in GL a
        // generated buffer, texture or vertex array only counts as an object once bound.
        for (int i = 0; i < 8 && (vao < names[1] || vbo < names[2] || tex < names[3]); ++i) {
            if (vao < names[1]) {
                glGenVertexArrays(1, &vao);
                glBindVertexArray(vao);
            }
            if (vbo < names[2]) {
                glGenBuffers(1, &vbo);
                glBindBuffer(GL_ARRAY_BUFFER, vbo);
            }
            if (tex < names[3]) {
                glGenTextures(1, &tex);
                glBindTexture(GL_TEXTURE_2D, tex);
            }
        }
        // The program slot is not recreated, so its entries are filled with 0 and GL_TRUE and
        // skipped by the checks from index 1.
        theirs = {0, vao, vbo, tex};
        // release() runs with the new context current. It must notice the context is not its
        // owner, delete nothing and log "release() outside its context".
        surface.release();
        alive = {GL_TRUE, glIsVertexArray(names[1]), glIsBuffer(names[2]), glIsTexture(names[3])};
    });
    // These asserts make sure the names really coincide; otherwise the check on `alive` would
    // prove nothing.
    ASSERT_EQ(theirs[1], names[1]);
    ASSERT_EQ(theirs[2], names[2]);
    ASSERT_EQ(theirs[3], names[3]);
    for (size_t i = 1; i < alive.size(); ++i) EXPECT_EQ(alive[i], GL_TRUE) << "object " << i << " of the new context";
    EXPECT_FALSE(surface.initialized());
    EXPECT_EQ(diagnostics.count_containing("release() outside its context"), 1u);
    // Even though nothing was deleted, the surface's records no longer count as alive.
    EXPECT_TRUE(alive_of(&surface).empty());

    // And it starts again in the new context.
    const CanvasImage image = draw([&](const CanvasInfo& info) {
        ASSERT_TRUE(surface.init());
        surface.upload_frame(red.data(), 16, 16, 1);
        surface.draw({info.width, info.height, 16, 16, false});
    });
    EXPECT_EQ(image.pixel(200, 200), kRed);
    draw([&](const CanvasInfo&) { surface.release(); });
    EXPECT_EQ(host().faults().count(), 0u);
}

// The host's notice that it replaced its context may come when its new
// context has the old one's handle: forget() makes no GL call at all, so not
// even then does anything of the current context go.
TEST_F(VideoRenderSurfaceTest, ForgetDeletesNothingAndTheNextInitBuildsAfresh) {
    VideoRenderSurface surface;
    const std::vector<uint8_t> red = two_band_frame(16, 16, 16, kRed, kRed);
    std::array<uint32_t, 4> names{};
    std::array<GLboolean, 4> alive{};
    draw([&](const CanvasInfo& info) {
        ASSERT_TRUE(surface.init());
        surface.upload_frame(red.data(), 16, 16, 1);
        surface.draw({info.width, info.height, 16, 16, false});
        names = {surface.program(), surface.vertex_array(), surface.vertex_buffer(), surface.texture()};
        // forget() is called while the owner context is still current, showing it makes no GL call
        // even when deleting would have been possible.
        surface.forget();
        alive = {glIsProgram(names[0]), glIsVertexArray(names[1]), glIsBuffer(names[2]), glIsTexture(names[3])};
        // The test's own cleaning up: the surface has let go of them.
        glDeleteProgram(names[0]);
        glDeleteVertexArrays(1, &names[1]);
        glDeleteBuffers(1, &names[2]);
        glDeleteTextures(1, &names[3]);
    });
    for (size_t i = 0; i < alive.size(); ++i) EXPECT_EQ(alive[i], GL_TRUE) << "object " << i;
    EXPECT_FALSE(surface.initialized());
    EXPECT_EQ(surface.program(), 0u);
    EXPECT_EQ(surface.texture(), 0u);
    EXPECT_EQ(surface.owner_context(), nullptr);
    EXPECT_TRUE(alive_of(&surface).empty());
    // A second forget() with nothing held must be a no-op.
    surface.forget();  // nothing left to forget

    const CanvasImage image = draw([&](const CanvasInfo& info) {
        ASSERT_TRUE(surface.init());
        // If the surface kept serial 1 after forget(), the upload would be skipped and the new
        // texture drawn empty; the red pixel rules that out.
        surface.upload_frame(red.data(), 16, 16, 1);  // the same serial: the texture is new
        surface.draw({info.width, info.height, 16, 16, false});
    });
    EXPECT_EQ(image.pixel(200, 200), kRed);
    draw([&](const CanvasInfo&) { surface.release(); });
    EXPECT_EQ(host().faults().count(), 0u);
}

// A host that replaces its context without a notice reaching the owner: the
// surface remembers the context that made its objects, and init() in another
// one builds anew instead of drawing with names that mean nothing there.
TEST_F(VideoRenderSurfaceTest, InitInANewContextBuildsAnewWithoutTouchingTheOldNames) {
    CapturedDiagnostics diagnostics;
    VideoRenderSurface surface;
    const std::vector<uint8_t> blue = two_band_frame(16, 16, 16, kBlue, kBlue);
    void* first = nullptr;
    draw([&](const CanvasInfo& info) {
        ASSERT_TRUE(surface.init());
        // The context at the first init is kept, to show later that init() in the new context
        // changed the owner.
        first = surface.owner_context();
        surface.upload_frame(blue.data(), 16, 16, 7);
        surface.draw({info.width, info.height, 16, 16, false});
    });
    std::string error;
    ASSERT_TRUE(host().gl().replace(&error)) << error;
    GLenum left = GL_NO_ERROR;
    const CanvasImage image = draw([&](const CanvasInfo& info) {
        // The surface compares the current context with the one that made its objects. It rebuilds
        // in the new one and logs "init() in a new context" once.
        ASSERT_TRUE(surface.init());
        // Serial 7 matches the lost texture's serial. Only forgetting the old serial on the
        // rebuild makes this frame get uploaded.
        surface.upload_frame(blue.data(), 16, 16, 7);  // the serial of the old texture, which is gone
        surface.draw({info.width, info.height, 16, 16, false});
        // Any GL error left by using stale names during init, upload or draw would show here.
        left = glGetError();
    });
    EXPECT_NE(surface.owner_context(), first);
    EXPECT_EQ(image.pixel(200, 200), kBlue);
    EXPECT_EQ(left, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(diagnostics.count_containing("INVALID OBJECTS"), 0u);
    EXPECT_EQ(diagnostics.count_containing("init() in a new context"), 1u);
    // The old objects must not have been released in the new context, for either label.
    for (const char* label : {"VideoRenderSurface/shader", "VideoRenderSurface/texture"}) {
        const auto stats = debug::GlObjectRegistry::instance().stats(label);
        ASSERT_TRUE(stats) << label;
        EXPECT_EQ(stats->wrong_context_releases, 0u) << label;
    }
    draw([&](const CanvasInfo&) { surface.release(); });
    EXPECT_TRUE(alive_of(&surface).empty());
    EXPECT_EQ(host().faults().count(), 0u);
}

}  // namespace
}  // namespace kelvane::plugin::media
