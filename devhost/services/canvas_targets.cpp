#include "devhost/services/canvas_targets.h"

#include <glad/gl.h>

#include <algorithm>

namespace kelvane::devhost {
namespace {

GLint attachment(GLenum point, GLenum what) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, what, &value);
    return value;
}

bool attached(GLenum point, GLenum type, GLuint name) {
    return attachment(point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == static_cast<GLint>(type) &&
           attachment(point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) == static_cast<GLint>(name);
}

// The target is still what it was made as: its objects exist and are the
// framebuffer's attachments, and the framebuffer is complete. Leaves it bound.
bool bind_if_whole(const CanvasTarget& t) {
    if (!glIsFramebuffer(t.framebuffer) || !glIsTexture(t.color) || !glIsRenderbuffer(t.depth)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    return attached(GL_COLOR_ATTACHMENT0, GL_TEXTURE, t.color) &&
           attached(GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth) &&
           attached(GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth) &&
           glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

CanvasTarget make_bound(int width, int height) {
    CanvasTarget t;
    t.width = width;
    t.height = height;
    glGenFramebuffers(1, &t.framebuffer);
    glGenTextures(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    return t;
}

void delete_target(CanvasTarget& t) {
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
    t = CanvasTarget{};
}

}  // namespace

std::vector<CanvasTarget>::iterator CanvasTargets::find(int width, int height) {
    return std::find_if(kept_.begin(), kept_.end(),
                        [&](const CanvasTarget& t) { return t.width == width && t.height == height; });
}

std::optional<CanvasTarget> CanvasTargets::bind(int width, int height, std::string* error) {
    ++uses_;
    auto kept = find(width, height);
    if (kept != kept_.end()) {
        if (bind_if_whole(*kept)) {
            kept->last_used = uses_;
            // A draw buffer is the framebuffer's own state, which a draw callback may have changed.
            glDrawBuffer(GL_COLOR_ATTACHMENT0);
            return *kept;
        }
        delete_target(*kept);
        kept_.erase(kept);
    }
    CanvasTarget made = make_bound(width, height);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        delete_target(made);
        if (error) *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer";
        return std::nullopt;
    }
    made.last_used = uses_;
    kept_.push_back(made);
    trim();
    return made;
}

void CanvasTargets::trim() {
    auto pixels = [&] {
        int64_t n = 0;
        for (const CanvasTarget& t : kept_) n += int64_t{t.width} * t.height;
        return n;
    };
    // The newest (the one just bound) always stays.
    while (kept_.size() > 1 && (kept_.size() > kKept || pixels() > kKeptPixels)) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const CanvasTarget& a, const CanvasTarget& b) {
            return a.last_used < b.last_used;
        });
        delete_target(*oldest);
        kept_.erase(oldest);
    }
}

void CanvasTargets::drop(int width, int height) {
    auto kept = find(width, height);
    if (kept == kept_.end()) return;
    delete_target(*kept);
    kept_.erase(kept);
}

void CanvasTargets::release() {
    for (CanvasTarget& t : kept_) delete_target(t);
    kept_.clear();
}

}  // namespace kelvane::devhost
