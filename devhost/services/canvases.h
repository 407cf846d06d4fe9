#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devhost/services/canvas_baseline.h"
#include "devhost/services/canvas_image.h"
#include "devhost/services/canvas_targets.h"
#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class ServiceContext;
struct Widget;

// Drawing the plug-ins' canvases: each into a framebuffer of its size, with
// the host's own state bound (see CanvasBaseline), the pixels read back and
// kept. A draw callback that leaves a GL error, or leaves any of the state in
// GlDrawState other than it found it, is a fault naming what changed.
class Canvases : public Service {
public:
    Canvases() = default;
    // Deletes the kept framebuffers in the host's context, when it was made.
    ~Canvases() override;
    Canvases(const Canvases&) = delete;
    Canvases& operator=(const Canvases&) = delete;

    // Draws a shown canvas now (its draw callback runs) and returns the pixels.
    std::optional<CanvasImage> draw(WidgetHandle canvas, std::string* error = nullptr);
    // The same, the pixels kept only as the canvas's last image (null when
    // none came back): what frames do, without a copy of each picture.
    const CanvasImage* paint(WidgetHandle canvas, std::string* error = nullptr);
    const CanvasImage* last_image(WidgetHandle canvas) const;
    // Draws every shown canvas that has a draw callback (after each frame).
    void paint_shown();
    std::array<int, 2> pixel_size(const Widget& canvas) const;
    // How many framebuffers are kept for the next draws (at most CanvasTargets::kKept).
    size_t kept_targets() const { return targets_.kept(); }

    // ---- Service ----
    const char* name() const override { return "canvases"; }
    void start(ServiceContext& context) override { context_ = &context; }
    void forget(Plugin& plugin) override;
    size_t count_owned_by(const Plugin* owner) const override;
    void context_reset() override {
        baseline_.context_lost();
        targets_.context_lost();
    }
    std::vector<std::string> dump() const override;

private:
    struct Painted {
        Plugin* owner = nullptr;
        CanvasImage image;
    };

    ServiceContext* context_ = nullptr;
    std::map<WidgetHandle, Painted> images_;
    // A draw reads into this and, once it succeeds, trades it for the
    // canvas's last image: a canvas painted frame after frame reuses two
    // buffers instead of taking fresh memory each time.
    CanvasImage spare_;
    CanvasBaseline baseline_;
    // The framebuffers canvases are drawn into, kept from frame to frame.
    CanvasTargets targets_;
};

}  // namespace kelvane::devhost
