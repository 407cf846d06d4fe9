// The host loses its GL context (a driver reset, a window moved to another
// GPU) and hands the plug-ins a fresh one. Every plug-in that draws must draw
// the same picture on the first frame after it: whatever it made in the old
// context is made again, nothing of the old context is used, and the host
// records no fault (no GL error left, no state changed). One row per plug-in,
// each on the fixture its plug-in's own tests use.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/audio_capture.h"
#include "devhost/services/canvas_image.h"
#include "devhost/services/pane_effects.h"
#include "devhost/services/pane_image.h"
#include "devhost/user/finders.h"
#if KELVANE_DRAWS_MURMEL
#include "tests/murmel/image_card_fixture.h"
#endif
#if KELVANE_DRAWS_RIVULO
#include "tests/rivulo/panel/panel_fixture.h"
#endif

// The rows live in a namespace of their own, not an anonymous one: the test's
// listed name carries the row's type name.
namespace context_loss {

using namespace kelvane::devhost;
using kelvane::devhost::testing::DevhostTest;

// Takes the plug-in's picture as it stands: its canvas, or the pane it draws on.
using Picture = std::function<std::optional<CanvasImage>(std::string* error)>;

// Whether anything was drawn: some pixel differs from the first.
bool shows_something(const CanvasImage& image) {
    for (size_t i = 4; i + 4 <= image.rgba.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            if (image.rgba[i + c] != image.rgba[c]) return true;
        }
    }
    return false;
}

// A row is a fixture with start_drawing(): it gets its plug-in
// drawing and gives the picture to compare.
#if KELVANE_DRAWS_ZEPHALO
// The spectrum of a tone on the panel's canvas. No frame runs between the
// pictures, so the analyser shows the same levels.
class ZephaloRow : public DevhostTest {
protected:
    Picture start_drawing() {
        host().service<AudioCapture>().set_source(CaptureSource::sine(1000.0));
        load("zephalo.so");
        for (int i = 0; i < 4; ++i) host().frames().run(0.05);
        std::vector<WidgetHandle> canvases = find_by_kind(host(), WidgetKind::canvas);
        if (canvases.size() != 1) {
            ADD_FAILURE() << canvases.size() << " canvases";
            return {};
        }
        Host* h = &host();
        WidgetHandle canvas = canvases[0];
        return [h, canvas](std::string* error) { return h->service<Canvases>().draw(canvas, error); };
    }
};
#else
using ZephaloRow = void;
#endif

#if KELVANE_DRAWS_LUMETTA
// A terminal pane under "Cursor Glow" (three passes), chosen and put on the
// focused pane by the plug-in's own commands, composited with the other layers.
class LumettaRow : public DevhostTest {
protected:
    Picture start_drawing() {
        PaneEffects& fx = host().service<PaneEffects>();
        fx.set_time(1.0);
        const int32_t pane = fx.add_pane({160, 96, 8.0f, 16.0f});
        auto layers = sample_terminal_pictures(160, 96, 8, 16);
        for (int32_t l = 0; l < kPaneLayers; ++l) fx.set_picture(pane, l, layers[static_cast<size_t>(l)]);
        load("lumetta.so");
        // The list starts at "CRT"; "Cursor Glow" is the eighth.
        for (int i = 0; i < 7; ++i) host().calls().run_command("lumetta.next");
        host().calls().run_command("lumetta.toggle");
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
};
#else
using LumettaRow = void;
#endif

#if KELVANE_DRAWS_MURMEL
// An image card of the chat panel: a stored preview decoded into a texture.
class MurmelRow : public murmel_test::ImageCardTest {
protected:
    Picture start_drawing() {
        begin();
        const WidgetHandle canvas = open_one_image_card();
        if (canvas == 0) return {};
        Host* h = &host();
        return [h, canvas](std::string* error) { return h->service<Canvases>().draw(canvas, error); };
    }
};
#else
using MurmelRow = void;
#endif

#if KELVANE_DRAWS_RIVULO
// The player panel's video surface showing a paused frame of local media.
class RivuloRow : public rivulo_panel_test::PanelTest {
protected:
    Picture start_drawing() {
        start();
        if (!show_a_still_video_picture()) {
            ADD_FAILURE() << "no video frame came";
            return {};
        }
        Host* h = &host();
        const WidgetHandle media = canvas();
        return [h, media](std::string* error) { return h->service<Canvases>().draw(media, error); };
    }
};
#else
using RivuloRow = void;
#endif

// The rows this tree builds: the plug-ins it does not build are void.
template <typename... R>
struct RowList {};
template <typename R>
struct RowOf {
    using list = RowList<R>;
};
template <>
struct RowOf<void> {
    using list = RowList<>;
};
template <typename... L>
struct JoinRows;
template <typename... R>
struct JoinRows<RowList<R...>> {
    using types = ::testing::Types<R...>;
};
template <typename... A, typename... B, typename... Rest>
struct JoinRows<RowList<A...>, RowList<B...>, Rest...> : JoinRows<RowList<A..., B...>, Rest...> {};

using DrawingRows = JoinRows<typename RowOf<ZephaloRow>::list, typename RowOf<LumettaRow>::list,
                             typename RowOf<MurmelRow>::list, typename RowOf<RivuloRow>::list>::types;

template <typename Row>
class ContextLossTest : public Row {};

TYPED_TEST_SUITE(ContextLossTest, DrawingRows);

TYPED_TEST(ContextLossTest, DrawsTheSamePictureOnTheFirstFrameAfterTheHostResetsTheContext) {
    Host& host = this->host();
    if (!host.gl().context()) GTEST_SKIP() << host.gl().error();
    Picture picture = this->start_drawing();
    ASSERT_TRUE(picture);
    std::string error;
    std::optional<CanvasImage> before = picture(&error);
    ASSERT_TRUE(before) << error;
    ASSERT_TRUE(shows_something(*before)) << "nothing drawn before the reset";
    ASSERT_TRUE(host.faults().all().empty()) << describe(host.faults().all().front());

    ASSERT_TRUE(host.gl().replace(&error)) << error;
    for (int frame = 0; frame < 2; ++frame) {
        std::optional<CanvasImage> after = picture(&error);
        ASSERT_TRUE(after) << error;
        EXPECT_EQ(after->width, before->width);
        EXPECT_EQ(after->height, before->height);
        EXPECT_TRUE(after->rgba == before->rgba) << "frame " << frame << " after the reset shows another picture";
        for (const Fault& f : host.faults().take()) ADD_FAILURE() << "frame " << frame << ": " << describe(f);
    }
}

}  // namespace context_loss
