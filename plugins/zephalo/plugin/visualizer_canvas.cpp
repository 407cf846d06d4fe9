// VisualizerState: drawing the canvas, and its GL objects across a lost context.
#include <glad/gl.h>

#include <array>

#include "plugin_support/gl_state_guard.h"
#include "zephalo/plugin/visualizer_state.h"
#include "zephalo/render/spectrum_shader.h"

namespace kelvane::plugin::zephalo {

void VisualizerState::draw_canvas(int32_t width, int32_t height) {
    if (!visible) return;
    // The projection divides by both sides; an empty canvas has nothing to show anyway.
    if (width <= 0 || height <= 0) return;
    const std::array<float, 16> projection = canvas_projection(width, height);
    // The host's own drawing goes on after the callback: blending and the
    // renderer's bindings go back to what the host had.
    GlStateGuard guard;
    if (!ready_to_draw()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    renderer.render(analyzer, CanvasRect{0, 0, width, height}, projection, config);
}

void VisualizerState::forget_gl() {
    renderer.forget_gl();
    shader.forget();
    gl_lost = true;
}

bool VisualizerState::ready_to_draw() {
    if (!gl_lost) {
        if (renderer.vbo() == 0) return false;
        // A context that neither shares our objects nor told us it replaced
        // ours: the objects are gone all the same, though their names may
        // stand for the host's new ones.
        const bool known = renderer.knows_current_context() ||
                           (is_spectrum_program(shader.program()) && glIsBuffer(renderer.vbo()) == GL_TRUE);
        if (known) return true;
        forget_gl();
    }
    const uint32_t program = build_spectrum_program();
    if (program == 0) return false;
    shader.reset(program);
    renderer.init(&shader);
    gl_lost = false;
    return true;
}

}  // namespace kelvane::plugin::zephalo
