#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "devhost/services/canvas_image.h"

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
// the draw left behind (0 for none).
std::optional<CanvasImage> render_canvas(const CanvasDraw& how, const std::function<void()>& draw, unsigned* gl_error,
                                         std::string* error);
// The same, the pixels read into `into`, whose buffer is reused: frames paint
// every shown canvas, and a fresh buffer each time would be fresh pages each
// time. False with a reason when no picture came back; `into` then holds
// nothing of worth.
[[nodiscard]] bool render_canvas_into(const CanvasDraw& how, const std::function<void()>& draw, unsigned* gl_error,
                                      CanvasImage& into, std::string* error);

}  // namespace kelvane::devhost
