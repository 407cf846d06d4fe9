#include "devhost/services/canvas_renderer.h"

#include <glad/gl.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kelvane::devhost {
namespace {

// The objects of one canvas draw, deleted whatever happens.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (depth) glDeleteRenderbuffers(1, &depth);
        if (color) glDeleteTextures(1, &color);
        if (fbo) glDeleteFramebuffers(1, &fbo);
    }
};

void drain_gl_errors() {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

std::optional<CanvasImage> render_canvas(const CanvasDraw& how, const std::function<void()>& draw, unsigned* gl_error,
                                         std::string* error) {
    CanvasImage image;
    if (!render_canvas_into(how, draw, gl_error, image, error)) return std::nullopt;
    return image;
}

bool render_canvas_into(const CanvasDraw& how, const std::function<void()>& draw, unsigned* gl_error, CanvasImage& into,
                        std::string* error) {
    if (gl_error) *gl_error = 0;
    Target t;
    glGenFramebuffers(1, &t.fbo);
    glGenTextures(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, how.width, how.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, how.width, how.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        if (error)
            *error = "cannot make a " + std::to_string(how.width) + "x" + std::to_string(how.height) + " framebuffer";
        return false;
    }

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
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, how.width, how.height, GL_RGBA, GL_UNSIGNED_BYTE, into.rgba.data());
    if (glGetError() != GL_NO_ERROR) {
        if (error) *error = "cannot read the canvas pixels back";
        return false;
    }
    // GL reads the bottom row first; the image keeps the top row first.
    std::vector<uint8_t> held(row);
    for (size_t top = 0, bottom = static_cast<size_t>(how.height); top + 1 < bottom; ++top) {
        --bottom;
        uint8_t* upper = into.rgba.data() + top * row;
        uint8_t* lower = into.rgba.data() + bottom * row;
        std::memcpy(held.data(), upper, row);
        std::memcpy(upper, lower, row);
        std::memcpy(lower, held.data(), row);
    }
    return true;
}

}  // namespace kelvane::devhost
