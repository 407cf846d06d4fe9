#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "devhost/services/canvas_image.h"
#include "devhost/services/canvas_targets.h"

namespace kelvane::devhost {

struct CanvasDraw {
    int width = 0;
    int height = 0;
    std::array<float, 4> clear_rgba{0, 0, 0, 1};
};

// Draws one canvas the way the terminal does: a framebuffer of the canvas's
// size bound, the viewport set to it, cleared, then the plug-in's draw
// callback (called through `draw`), and the pixels read back.
// Needs the host's GL context current. `gl_error` receives the first GL error
// the draw left behind (0 for none). Its framebuffer is made for this one draw.
std::optional<CanvasImage> render_canvas(const CanvasDraw& how, const std::function<void()>& draw, unsigned* gl_error,
                                         std::string* error);
// The same, drawn into the framebuffer `targets` keeps for that size and the
// pixels read into `into`, whose buffer is reused: frames paint every shown
// canvas, and fresh storage each time would be fresh pages each time. The
// whole framebuffer is cleared before the draw, so nothing of an earlier one
// shows. False with a reason when no picture came back; `into` then holds
// nothing of worth.
[[nodiscard]] bool render_canvas_into(CanvasTargets& targets, const CanvasDraw& how, const std::function<void()>& draw,
                                      unsigned* gl_error, CanvasImage& into, std::string* error);

}  // namespace kelvane::devhost
