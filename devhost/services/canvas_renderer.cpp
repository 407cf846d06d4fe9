#include "devhost/services/canvas_renderer.h"

#include <glad/gl.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kelvane::devhost {
namespace {

// However a draw ends, the terminal's own framebuffer is bound again.
struct UnbindAtEnd {
    ~UnbindAtEnd() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
};

void drain_gl_errors() {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

std::optional<CanvasImage> render_canvas(const CanvasDraw& how, const std::function<void()>& draw, unsigned* gl_error,
                                         std::string* error) {
    CanvasTargets targets;
    CanvasImage image;
    const bool drawn = render_canvas_into(targets, how, draw, gl_error, image, error);
    targets.release();
    if (!drawn) return std::nullopt;
    return image;
}

bool render_canvas_into(CanvasTargets& targets, const CanvasDraw& how, const std::function<void()>& draw,
                        unsigned* gl_error, CanvasImage& into, std::string* error) {
    if (gl_error) *gl_error = 0;
    UnbindAtEnd unbind;
    const std::optional<CanvasTarget> t = targets.bind(how.width, how.height, error);
    if (!t) return false;

    // A previous draw may have left masks or scissoring on that would spoil the clear.
    glViewport(0, 0, how.width, how.height);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClearColor(how.clear_rgba[0], how.clear_rgba[1], how.clear_rgba[2], how.clear_rgba[3]);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drain_gl_errors();

    draw();

    GLenum after = glGetError();
    if (gl_error) *gl_error = after;
    drain_gl_errors();

    into.width = how.width;
    into.height = how.height;
    const size_t row = static_cast<size_t>(how.width) * 4;
    into.rgba.resize(row * static_cast<size_t>(how.height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, how.width, how.height, GL_RGBA, GL_UNSIGNED_BYTE, into.rgba.data());
    if (glGetError() != GL_NO_ERROR) {
        // Most likely the draw deleted or spoilt the target: a new one next time.
        targets.drop(how.width, how.height);
        if (error) *error = "cannot read the canvas pixels back";
        return false;
    }
    // GL reads the bottom row first; the image keeps the top row first. Whole
    // rows are copied, not bytes swapped one by one: in an unoptimised build
    // the byte swaps were the host's costliest code in the tests.
    std::vector<uint8_t> spare(row);
    for (size_t top = 0, bottom = static_cast<size_t>(how.height); top + 1 < bottom; ++top) {
        --bottom;
        uint8_t* upper = into.rgba.data() + top * row;
        uint8_t* lower = into.rgba.data() + bottom * row;
        std::memcpy(spare.data(), upper, row);
        std::memcpy(upper, lower, row);
        std::memcpy(lower, spare.data(), row);
    }
    return true;
}

}  // namespace kelvane::devhost
