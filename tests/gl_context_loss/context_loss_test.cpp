// The host loses its GL context (a driver reset, a window moved to another
// GPU) and hands the plug-ins a fresh one. Every plug-in that draws must draw
// the same picture on the first frame after it: whatever it made in the old
// context is made again, nothing of the old context is used, and the host
// records no fault (no GL error left, no state changed). One row per plug-in.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "devhost/audio_capture.h"
#include "devhost/canvas_image.h"
#include "devhost/finders.h"
#include "devhost/host_fixture.h"
#include "devhost/pane_effects.h"
#include "devhost/pane_image.h"

namespace kelvane::devhost::testing {
namespace {

class ContextLossTest;

// Takes the plug-in's picture as it stands: its canvas, or the pane it draws on.
using Picture = std::function<std::optional<CanvasImage>(std::string* error)>;

struct DrawingPlugin {
    const char* name;
    // Loads the plug-in and gets it drawing; the picture to compare.
    std::function<Picture(ContextLossTest&)> start;
};

void PrintTo(const DrawingPlugin& row, std::ostream* out) {
    *out << row.name;
}

class ContextLossTest : public DevhostTest, public ::testing::WithParamInterface<DrawingPlugin> {
public:
    using DevhostTest::host;
    using DevhostTest::load;
};

// Whether anything was drawn: some pixel differs from the first.
bool shows_something(const CanvasImage& image) {
    for (size_t i = 4; i + 4 <= image.rgba.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            if (image.rgba[i + c] != image.rgba[c]) return true;
        }
    }
    return false;
}

TEST_P(ContextLossTest, DrawsTheSamePictureOnTheFirstFrameAfterTheHostResetsTheContext) {
    if (!host().gl()) GTEST_SKIP() << host().gl_error();
    Picture picture = GetParam().start(*this);
    ASSERT_TRUE(picture);
    std::string error;
    std::optional<CanvasImage> before = picture(&error);
    ASSERT_TRUE(before) << error;
    ASSERT_TRUE(shows_something(*before)) << "nothing drawn before the reset";
    ASSERT_TRUE(host().faults().all().empty()) << describe(host().faults().all().front());

    ASSERT_TRUE(host().simulate_context_reset(&error)) << error;
    for (int frame = 0; frame < 2; ++frame) {
        std::optional<CanvasImage> after = picture(&error);
        ASSERT_TRUE(after) << error;
        EXPECT_EQ(after->width, before->width);
        EXPECT_EQ(after->height, before->height);
        EXPECT_TRUE(after->rgba == before->rgba) << "frame " << frame << " after the reset shows another picture";
        for (const Fault& f : host().faults().take()) ADD_FAILURE() << "frame " << frame << ": " << describe(f);
    }
}

#if KELVANE_DRAWS_ZEPHALO
// The spectrum of a tone on the panel's canvas. No frame runs between the
// pictures, so the analyser shows the same levels.
Picture start_zephalo(ContextLossTest& t) {
    t.host().service<AudioCapture>().set_source(CaptureSource::sine(1000.0));
    t.load("zephalo.so");
    for (int i = 0; i < 4; ++i) t.host().run_frame(0.05);
    std::vector<WidgetHandle> canvases = find_by_kind(t.host(), WidgetKind::canvas);
    if (canvases.size() != 1) {
        ADD_FAILURE() << canvases.size() << " canvases";
        return {};
    }
    Host* host = &t.host();
    WidgetHandle canvas = canvases[0];
    return [host, canvas](std::string* error) { return host->draw_canvas(canvas, error); };
}
#endif

#if KELVANE_DRAWS_LUMETTA
// A terminal pane under "Cursor Glow" (three passes), chosen and put on the
// focused pane by the plug-in's own commands, composited with the other layers.
Picture start_lumetta(ContextLossTest& t) {
    PaneEffects& fx = t.host().service<PaneEffects>();
    fx.set_time(1.0);
    const int32_t pane = fx.add_pane({160, 96, 8.0f, 16.0f});
    auto layers = sample_terminal_pictures(160, 96, 8, 16);
    for (int32_t l = 0; l < kPaneLayers; ++l) fx.set_picture(pane, l, layers[static_cast<size_t>(l)]);
    t.load("lumetta.so");
    // The list starts at "CRT"; "Cursor Glow" is the eighth.
    for (int i = 0; i < 7; ++i) t.host().run_command("lumetta.next");
    t.host().run_command("lumetta.toggle");
    HostEffect* glow = fx.effect_named("Cursor Glow");
    if (!glow || glow->attachments.empty()) {
        ADD_FAILURE() << "Cursor Glow is not on the pane";
        return {};
    }
    return [&fx, pane](std::string* error) -> std::optional<CanvasImage> {
        std::optional<PaneImage> image = fx.render(pane, kCompositeLayer, {}, error);
        if (!image) return std::nullopt;
        return image->to_canvas_image();
    };
}
#endif

const DrawingPlugin kDrawingPlugins[] = {
#if KELVANE_DRAWS_ZEPHALO
    {"zephalo", start_zephalo},
#endif
#if KELVANE_DRAWS_LUMETTA
    {"lumetta", start_lumetta},
#endif
};

INSTANTIATE_TEST_SUITE_P(EveryPluginThatDraws, ContextLossTest, ::testing::ValuesIn(kDrawingPlugins),
                         [](const ::testing::TestParamInfo<DrawingPlugin>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace kelvane::devhost::testing
