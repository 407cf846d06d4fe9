#pragma once
#include <memory>
#include <string>

namespace kelvane::devhost {

// A headless OpenGL 3.3 core (or later) context on Mesa's EGL, without any
// surface: everything is drawn into framebuffer objects. Making it also loads
// libEGL and libOpenGL into the process for good, so the plug-ins' GL lookup
// (which only finds libraries already loaded) sees them.
class GlContext {
public:
    static std::unique_ptr<GlContext> create(std::string* error);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    [[nodiscard]] bool make_current();
    // Replaces the context by a new one (made current), then destroys the old
    // one with every object in it: what a lost context looks like to a plug-in.
    [[nodiscard]] bool recreate(std::string* error);
    // A second context on the same display that shares buffers, textures and
    // programs with this one (not vertex arrays or framebuffers), as a second
    // host window's would; not made current.
    std::unique_ptr<GlContext> create_shared(std::string* error) const;
    void* native_handle() const { return context_; }
    const std::string& description() const { return description_; }

private:
    GlContext() = default;
    void* new_context(std::string* error, void* share_with = nullptr) const;

    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string description_;
    bool shared_ = false;  // made by create_shared: leaves the thread's EGL state alone
};

}  // namespace kelvane::devhost
