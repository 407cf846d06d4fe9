// The framebuffers canvases are drawn into are kept from one draw to the
// next: whatever size a canvas has at each draw, whatever a draw callback did
// to the framebuffer bound while it ran, and across a context the host
// replaced, every draw still starts from a whole, cleared target of the
// canvas's size, and the host keeps only a few.
#include <glad/gl.h>

#include <gmock/gmock.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devhost/services/canvas_baseline.h"
#include "devhost/services/canvas_targets.h"
#include "tests/devhost/host_fixture.h"

namespace kelvane::devhost::testing {
namespace {

using TargetRgba = std::array<int, 4>;

// The host's texel over the black canvas: half its colour, full alpha.
TargetRgba covered_rgba() {
    const int a = kBaselineTexel[3];
    return {kBaselineTexel[0] * a / 255, kBaselineTexel[1] * a / 255, kBaselineTexel[2] * a / 255, 255};
}
constexpr TargetRgba kClearedRgba{0, 0, 0, 255};

// What the next draw callback does; set by each test before drawing.
std::function<void()> g_target_step;

void run_target_step(const CanvasInfo*, void*) {
    if (g_target_step) g_target_step();
}

// The host's own triangle over the whole canvas, with what it bound.
void cover_canvas() {
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// The same triangle behind a depth test it cannot pass where the depth
// buffer was cleared (it lies on the far plane): nothing shows.
void cover_behind_the_depth_test() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
}

GLint bound_draw_framebuffer() {
    GLint name = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
    return name;
}

GLuint attached_name(GLenum point) {
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return static_cast<GLuint>(name);
}

// A texture of that size in the plug-in's own name, the binding of unit 0 put back.
GLuint plugin_texture(int width, int height) {
    GLint was = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &was);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(was));
    return texture;
}

class CanvasTargetTest : public DevhostTest {
protected:
    void SetUp() override {
        g_target_step = nullptr;
        PluginOptions o;
        o.name = "painter";
        Plugin* p = host().roster().add(&kNoCallbacks, o);
        ASSERT_NE(p, nullptr);
        if (!host().gl().context()) GTEST_SKIP() << "no GL context: " << host().gl().error();
        KelvaneHost* h = p->host_object();
        const KelvaneHostTable* t = h->table;
        const int32_t panel = t->create_widget_panel(h, "right", 0.5f, "Paint");
        canvas = t->create_canvas(h, 40, 30);
        t->set_draw_callback(h, canvas, run_target_step, nullptr);
        t->set_panel_root(h, panel, canvas);
    }
    void TearDown() override {
        g_target_step = nullptr;
        DevhostTest::TearDown();
    }

    void resize(int width, int height) {
        host().service<WidgetTree>().find(canvas)->layout_size = std::array<int, 2>{width, height};
    }
    // Draws the canvas with `how` as its callback; the picture, or nothing with the reason.
    std::optional<CanvasImage> draw_with(std::function<void()> how, std::string* error) {
        g_target_step = std::move(how);
        auto image = host().service<Canvases>().draw(canvas, error);
        g_target_step = nullptr;
        return image;
    }
    // Every pixel of `image` is `want` (to one step of rounding).
    static void expect_all(const CanvasImage& image, const TargetRgba& want, const std::string& what) {
        int wrong = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const auto px = image.pixel(x, y);
                bool same = true;
                for (size_t i = 0; i < 4; ++i) same = same && std::abs(int{px[i]} - want[i]) <= 1;
                if (!same && wrong++ == 0) {
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int{px[0]} << "," << int{px[1]}
                                  << "," << int{px[2]} << "," << int{px[3]};
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what;
    }
    // A draw that covers the canvas, then one that draws nothing past the depth
    // test, each whole at the canvas's size.
    void expect_whole_draws(int width, int height, const std::string& what) {
        std::string error;
        auto drawn = draw_with(cover_canvas, &error);
        ASSERT_TRUE(drawn) << what << ": " << error;
        EXPECT_EQ(drawn->width, width) << what;
        EXPECT_EQ(drawn->height, height) << what;
        expect_all(*drawn, covered_rgba(), what + ", covered");
        auto hidden = draw_with(cover_behind_the_depth_test, &error);
        ASSERT_TRUE(hidden) << what << ": " << error;
        expect_all(*hidden, kClearedRgba, what + ", behind the depth test");
    }

    WidgetHandle canvas = 0;
};

TEST_F(CanvasTargetTest, EveryDrawIsWholeAtTheCanvasSizeOfTheMomentAndShowsNothingOfAnEarlierOne) {
    const std::vector<std::pair<int, int>> sizes = {{40, 30}, {17, 9}, {40, 30}, {1, 1}, {9, 17}, {40, 30}};
    for (auto [width, height] : sizes) {
        resize(width, height);
        const std::string what = std::to_string(width) + "x" + std::to_string(height);
        expect_whole_draws(width, height, what);
        // A draw that draws nothing shows the clear colour alone, not the picture before.
        std::string error;
        auto empty = draw_with(nullptr, &error);
        ASSERT_TRUE(empty) << error;
        expect_all(*empty, kClearedRgba, what + ", drawing nothing");
    }
}

TEST_F(CanvasTargetTest, ACanvasResizedEveryFrameLeavesNoPileOfFramebuffers) {
    std::string error;
    const int last = static_cast<int>(3 * CanvasTargets::kKept);
    for (int side = 1; side <= last; ++side) {
        resize(side, 2 * side);
        ASSERT_TRUE(draw_with(cover_canvas, &error)) << error;
        EXPECT_LE(host().service<Canvases>().kept_targets(), CanvasTargets::kKept) << side;
    }
    EXPECT_GE(host().service<Canvases>().kept_targets(), 1u);
    // The sizes drawn last are still drawn right.
    expect_whole_draws(last, 2 * last, "the last size");
}

// GL counts rows from the bottom; the picture has its top row first. A band of
// red drawn at the top, blue at the bottom and green between must come out in
// that order at every row, the middle row of an odd height included.
TEST_F(CanvasTargetTest, ThePictureHasTheTopRowFirst) {
    constexpr int kWidth = 40;
    constexpr int kBand = 4;
    const auto clear = [](GLint gl_y, GLsizei rows, float r, float g, float b) {
        glScissor(0, gl_y, kWidth, rows);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    for (int height : {30, 31, 2 * kBand + 1}) {
        resize(kWidth, height);
        std::string error;
        auto drawn = draw_with(
            [&] {
                // What the host set up for the draw is put back, as it asks.
                GLfloat colour[4] = {};
                GLint box[4] = {};
                glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
                glGetIntegerv(GL_SCISSOR_BOX, box);
                const GLboolean scissoring = glIsEnabled(GL_SCISSOR_TEST);
                glEnable(GL_SCISSOR_TEST);
                clear(0, height, 0.0f, 1.0f, 0.0f);
                clear(height - kBand, kBand, 1.0f, 0.0f, 0.0f);
                clear(0, kBand, 0.0f, 0.0f, 1.0f);
                if (!scissoring) glDisable(GL_SCISSOR_TEST);
                glScissor(box[0], box[1], box[2], box[3]);
                glClearColor(colour[0], colour[1], colour[2], colour[3]);
            },
            &error);
        ASSERT_TRUE(drawn) << error;
        ASSERT_EQ(drawn->height, height);
        for (int y = 0; y < height; ++y) {
            const TargetRgba want = y < kBand             ? TargetRgba{255, 0, 0, 255}
                                    : y >= height - kBand ? TargetRgba{0, 0, 255, 255}
                                                          : TargetRgba{0, 255, 0, 255};
            const auto px = drawn->pixel(7, y);
            EXPECT_EQ((TargetRgba{px[0], px[1], px[2], px[3]}), want) << "row " << y << " of " << height;
        }
    }
}

// Each misdeed runs in the draw callback with the canvas's framebuffer bound.
struct TargetMisdeed {
    const char* name;
    std::function<void()> act;
    bool drawn;        // the draw that did it still gives a picture
    TargetRgba shows;  // which then is all of this colour
};

TEST_F(CanvasTargetTest, ADrawThatSpoilsItsFramebufferSpoilsNoLaterDraw) {
    GLuint own = 0;  // a texture the plug-in attaches, deleted at the end
    const std::vector<TargetMisdeed> misdeeds = {
        {"deletes the framebuffer",
         [] {
             const auto name = static_cast<GLuint>(bound_draw_framebuffer());
             glDeleteFramebuffers(1, &name);
         },
         false, kClearedRgba},
        {"deletes the colour texture",
         [] {
             const GLuint name = attached_name(GL_COLOR_ATTACHMENT0);
             glDeleteTextures(1, &name);
         },
         false, kClearedRgba},
        {"deletes the depth-stencil renderbuffer",
         [] {
             const GLuint name = attached_name(GL_DEPTH_ATTACHMENT);
             glDeleteRenderbuffers(1, &name);
             cover_canvas();
         },
         true, covered_rgba()},
        {"attaches a texture of its own",
         [&own] {
             own = plugin_texture(40, 30);
             glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, own, 0);
             glClear(GL_COLOR_BUFFER_BIT);
             cover_canvas();
         },
         true, covered_rgba()},
        {"draws to no buffer",
         [] {
             glDrawBuffer(GL_NONE);
             cover_canvas();
         },
         true, kClearedRgba},
    };
    for (const TargetMisdeed& m : misdeeds) {
        expect_whole_draws(40, 30, std::string("before it ") + m.name);
        std::string error;
        auto spoilt = draw_with(m.act, &error);
        ASSERT_EQ(spoilt.has_value(), m.drawn) << m.name << ": " << error;
        if (spoilt) expect_all(*spoilt, m.shows, m.name);
        else EXPECT_EQ(error, "cannot read the canvas pixels back") << m.name;
        expect_whole_draws(40, 30, std::string("after it ") + m.name);
        if (own) glDeleteTextures(1, &own);
        own = 0;
    }
}

TEST_F(CanvasTargetTest, ADrawAfterTheContextIsReplacedLeavesThePluginsNewObjectsAlone) {
    expect_whole_draws(40, 30, "before the reset");
    std::string error;
    ASSERT_TRUE(host().gl().replace(&error)) << error;

    // The plug-in's own target in the new context, made as the host makes its
    // own, so its names are those the host's had in the old one; filled green.
    GLuint framebuffer = 0, renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    const GLuint texture = plugin_texture(40, 30);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 40, 30);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    expect_whole_draws(40, 30, "after the reset");

    ASSERT_TRUE(glIsFramebuffer(framebuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_EQ(attached_name(GL_COLOR_ATTACHMENT0), texture);
    EXPECT_EQ(attached_name(GL_DEPTH_ATTACHMENT), renderbuffer);
    CanvasImage green;
    green.width = 40;
    green.height = 30;
    green.rgba.resize(40 * 30 * 4);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 40, 30, GL_RGBA, GL_UNSIGNED_BYTE, green.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    expect_all(green, {0, 255, 0, 255}, "the plug-in's own framebuffer");
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteRenderbuffers(1, &renderbuffer);
}

}  // namespace
}  // namespace kelvane::devhost::testing
