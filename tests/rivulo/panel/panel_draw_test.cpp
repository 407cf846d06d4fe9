// The media canvas read back from a real GL context: provider colours, the
// centred cover, a video frame, the crop, what happens without GL entry
// points, and the renderer's GL objects over their lifetime. The development
// host faults every draw that leaves its GL state changed (blend factors with
// separate alpha included), and every such fault fails the test.
#include <glad/gl.h>

#include "platform/gl_proc.h"
#include "plugin_support/gl_state_guard.h"
#include "tests/rivulo/panel/panel_fixture.h"

namespace rivulo_panel_test {
namespace {

using namespace kelvane::devhost;
using Rgba = std::array<uint8_t, 4>;

rivulo_testkit::TestPicture solid(int width, int height, Rgba colour) {
    rivulo_testkit::TestPicture p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), colour.begin(), colour.end());
    return p;
}

bool near(Rgba a, Rgba b, int tolerance = 2) {
    for (size_t i = 0; i < 3; ++i) {
        if (std::abs(int{a[i]} - int{b[i]}) > tolerance) return false;
    }
    return true;
}

std::string show(Rgba c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
}

constexpr Rgba kYouTube{0x3A, 0x1A, 0x1A, 0xFF};
constexpr Rgba kFallback{0x2A, 0x2A, 0x3A, 0xFF};
constexpr Rgba kCover{200, 40, 220, 255};

TEST(PanelCropTest, TheMiddleOfTheImageFillsTheTarget) {
    const TextureCrop square = centre_crop(256, 256, 400, 300);
    EXPECT_FLOAT_EQ(square.u_min, 0.0f);
    EXPECT_FLOAT_EQ(square.u_max, 1.0f);
    EXPECT_FLOAT_EQ(square.v_min, 0.125f);
    EXPECT_FLOAT_EQ(square.v_max, 0.875f);
    const TextureCrop wide = centre_crop(640, 360, 300, 400);
    EXPECT_FLOAT_EQ(wide.u_min, 0.2890625f);
    EXPECT_FLOAT_EQ(wide.u_max, 0.7109375f);
    EXPECT_FLOAT_EQ(wide.v_min, 0.0f);
    EXPECT_FLOAT_EQ(wide.v_max, 1.0f);
    const TextureCrop none = centre_crop(0, 10, 300, 400);
    EXPECT_FLOAT_EQ(none.u_max, 1.0f);
}

class PanelDrawTest : public PanelTest {};

TEST_F(PanelDrawTest, ACoverIsASquareCentredOnTheProviderColour) {
    images.serve("/cover.png", rivulo_testkit::encode_png(solid(64, 64, kCover)));
    start();
    lay_out(400, 300);
    QueueItem next = item("https://video.example/watch?v=c");
    next.artwork_url = images.http.origin() + "/cover.png";
    queue().append(next);
    queue().advance();  // current, not started: the canvas shows the queue's item
    ASSERT_TRUE(frames_until([&] { return panel().panel_renderer().texture(next.artwork_url) != nullptr; }));
    const CanvasImage image = draw();
    // 0.72 of 300 is 216: the square spans x 92..307 and y 42..257.
    struct Probe {
        int x, y;
        Rgba expected;
    };
    for (const Probe& p :
         {Probe{5, 5, kYouTube}, Probe{91, 150, kYouTube}, Probe{92, 150, kCover}, Probe{307, 150, kCover},
          Probe{308, 150, kYouTube}, Probe{200, 41, kYouTube}, Probe{200, 42, kCover}, Probe{200, 257, kCover},
          Probe{200, 258, kYouTube}, Probe{395, 295, kYouTube}}) {
        EXPECT_TRUE(near(image.pixel(p.x, p.y), p.expected))
            << p.x << "," << p.y << " is " << show(image.pixel(p.x, p.y));
    }
}

TEST_F(PanelDrawTest, AnUnknownSourceLabelGetsTheFallbackColour) {
    start();
    lay_out(64, 48);
    session().set_display_metadata("youtube", "t", "", "", "", "");
    session().open_url("https://video.example/watch?v=lower");
    frame();
    EXPECT_TRUE(near(draw().pixel(10, 10), kFallback));
    session().set_display_metadata("YouTube", "t", "", "", "", "");
    EXPECT_TRUE(near(draw().pixel(10, 10), kYouTube));
}

TEST_F(PanelDrawTest, AVideoFrameFillsTheCanvas) {
    start();
    lay_out(400, 300);
    panel().playback().play_queue_item(item("https://video.example/watch?v=v"));
    resolve_current("pattern.mp4");
    ASSERT_TRUE(frames_until([&] { return session().video_frame() != nullptr; }, 0.02));
    const CanvasImage image = draw();
    // The pattern's lower half is red on the left and blue on the right.
    const Rgba left = image.pixel(100, 250);
    const Rgba right = image.pixel(300, 250);
    EXPECT_GT(left[0], 200) << show(left);
    EXPECT_LT(left[2], 60) << show(left);
    EXPECT_GT(right[2], 200) << show(right);
    EXPECT_LT(right[0], 60) << show(right);
}

// The host replaces its GL context between two frames: with its notice to the
// panel, and a host without the notice entry, where the panel finds out itself.
struct ContextResetCase {
    const char* what;
    bool notice;
};

class PanelContextResetTest : public PanelDrawTest, public ::testing::WithParamInterface<ContextResetCase> {};

TEST_P(PanelContextResetTest, TheFirstDrawAfterTheResetShowsTheSameVideoPicture) {
    if (!GetParam().notice) {
        setup.adjust = [](KelvaneHostTable& t) { t.set_panel_context_reset_handler = nullptr; };
    }
    start();
    // The panel's own quad objects are made by a draw without a video frame;
    // one such draw before the video starts puts them in the old context too,
    // however soon the decoder delivers its first picture.
    lay_out(400, 300);
    draw();
    ASSERT_TRUE(panel().panel_renderer().quad_ready());
    ASSERT_TRUE(show_a_still_video_picture());
    const CanvasImage before = draw();
    void* const old_context = panel().panel_renderer().video().owner_context();
    ASSERT_NE(old_context, nullptr);

    std::string error;
    ASSERT_TRUE(host().gl().replace(&error)) << error;
    const CanvasImage after = draw();  // the first draw in the new context
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_TRUE(after.rgba == before.rgba) << "the picture changed over the reset";
    EXPECT_TRUE(panel().panel_renderer().video_ok());
    void* current = nullptr;
    in_plugin([&] {
        current = kelvane::platform::current_gl_context();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
    EXPECT_NE(current, old_context);
    EXPECT_EQ(panel().panel_renderer().video().owner_context(), current);
    // Nothing of the old context was released as if it belonged to the new one.
    for (const char* label : {"VideoRenderSurface/shader", "VideoRenderSurface/vao", "VideoRenderSurface/vbo",
                              "VideoRenderSurface/texture", "PanelRenderer/program", "PanelRenderer/white"}) {
        const auto stats = kelvane::debug::GlObjectRegistry::instance().stats(label);
        ASSERT_TRUE(stats) << label;
        EXPECT_EQ(stats->wrong_context_releases, 0u) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, PanelContextResetTest,
                         ::testing::Values(ContextResetCase{"the host's notice", true},
                                           ContextResetCase{"no notice entry", false}),
                         [](const ::testing::TestParamInfo<ContextResetCase>& param) {
                             return param.param.notice ? std::string("WithNotice") : std::string("WithoutNotice");
                         });

TEST_F(PanelDrawTest, WithoutGlEntryPointsNothingIsDrawn) {
    setup.gl_loaded = false;
    start();
    lay_out(64, 48);
    frame();
    const CanvasImage image = draw();
    EXPECT_FALSE(near(image.pixel(10, 10), kFallback));
    EXPECT_FALSE(panel().panel_renderer().quad_ready());
    EXPECT_FALSE(panel().panel_renderer().video_ok());
}

TEST_F(PanelDrawTest, AtMostSixteenCoversAreKeptTheLeastRecentlyDrawnGoing) {
    start();
    PanelRenderer renderer;
    renderer.set_gl_available(true);
    const Rgba px{1, 2, 3, 255};
    in_plugin([&] {
        kelvane::GlStateGuard guard;
        for (int i = 0; i < 16; ++i) renderer.ensure_texture("u" + std::to_string(i), px.data(), 1, 1);
        renderer.draw_texture("u0", 0, 0, 1, 1, 8, 8);  // u1 is now the least recently drawn
        renderer.ensure_texture("u16", px.data(), 1, 1);
    });
    EXPECT_EQ(renderer.texture_count(), PanelRenderer::kMaxCoverTextures);
    EXPECT_NE(renderer.texture("u0"), nullptr);
    EXPECT_EQ(renderer.texture("u1"), nullptr);
    EXPECT_NE(renderer.texture("u16"), nullptr);
    in_plugin([&] { renderer.release(); });
    EXPECT_EQ(renderer.texture_count(), 0u);
    const auto stats = kelvane::debug::GlObjectRegistry::instance().stats("PanelRenderer/cover");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->created, stats->released);
    EXPECT_EQ(stats->wrong_context_releases, 0u);
}

TEST_F(PanelDrawTest, BlendStateWithSeparateAlphaIsPutBack) {
    start();
    PanelRenderer renderer;
    renderer.set_gl_available(true);
    GLint after[4] = {};
    GLint program = -1;
    in_plugin([&] {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
        glUseProgram(0);
        renderer.fill_rect(0, 0, 4, 4, 0x3A1A1AFFu, 8, 8);
        glGetIntegerv(GL_BLEND_SRC_RGB, &after[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &after[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &after[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &after[3]);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
        renderer.release();
    });
    EXPECT_EQ((std::array<GLint, 4>{after[0], after[1], after[2], after[3]}),
              (std::array<GLint, 4>{GL_ONE, GL_ZERO, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA}));
    EXPECT_EQ(program, 0);
}

TEST_F(PanelDrawTest, ReleaseDeletesEveryObjectOnce) {
    images.serve("/cover.png", rivulo_testkit::encode_png(solid(8, 8, kCover)));
    start();
    QueueItem next = item("https://video.example/watch?v=c");
    next.artwork_url = images.http.origin() + "/cover.png";
    queue().append(next);
    queue().advance();
    ASSERT_TRUE(frames_until([&] { return panel().panel_renderer().texture_count() == 1; }));
    EXPECT_FALSE(alive_panel_gl_objects().empty());
    const uint32_t program = panel().panel_renderer().program();
    in_plugin([&] { EXPECT_TRUE(glIsProgram(program)); });
    panel().release_gl();  // the frame update's or shutdown's release, with the context current here
    EXPECT_TRUE(alive_panel_gl_objects().empty());
    in_plugin([&] { EXPECT_FALSE(glIsProgram(program)); });
    for (const char* label : {"PanelRenderer/program", "PanelRenderer/vao", "PanelRenderer/vbo", "PanelRenderer/white",
                              "PanelRenderer/cover"}) {
        const auto stats = kelvane::debug::GlObjectRegistry::instance().stats(label);
        ASSERT_TRUE(stats) << label;
        EXPECT_EQ(stats->created, stats->released) << label;
    }
}

}  // namespace
}  // namespace rivulo_panel_test
