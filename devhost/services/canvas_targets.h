#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::devhost {

// A framebuffer with an RGBA8 colour texture and a DEPTH24_STENCIL8
// renderbuffer of one size: what a canvas is drawn into.
struct CanvasTarget {
    uint32_t framebuffer = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    uint64_t last_used = 0;
};

// The canvas targets kept from one draw to the next, one per size drawn
// lately. A canvas drawn frame after frame then reuses its storage, where a
// new target for each draw has the driver allocate and clear fresh memory
// each time. Only a few are kept (kKept, holding kKeptPixels between them
// besides the newest), so a canvas whose size changes every frame leaves no
// pile behind. The names belong to the context that was current when they
// were made; every call needs that context current.
class CanvasTargets {
public:
    static constexpr size_t kKept = 8;
    static constexpr int64_t kKeptPixels = int64_t{4096} * 2048;

    CanvasTargets() = default;
    CanvasTargets(const CanvasTargets&) = delete;
    CanvasTargets& operator=(const CanvasTargets&) = delete;

    // Binds a complete target of that size to GL_FRAMEBUFFER, drawing into
    // its colour attachment: the one kept for that size while it is as it was
    // made (a draw callback may have deleted or changed it), else a new one.
    // Nothing, with the reason, when GL cannot make a complete one.
    std::optional<CanvasTarget> bind(int width, int height, std::string* error);
    // A draw into the target of that size went wrong: it is deleted, and the
    // next bind of that size makes a new one.
    void drop(int width, int height);
    // Deletes every kept target.
    void release();
    // The context they were made in was replaced: they went with it, and
    // their names, which may now mean other objects, are only forgotten.
    void context_lost() { kept_.clear(); }
    size_t kept() const { return kept_.size(); }

private:
    std::vector<CanvasTarget>::iterator find(int width, int height);
    void trim();

    std::vector<CanvasTarget> kept_;
    uint64_t uses_ = 0;
};

}  // namespace kelvane::devhost
