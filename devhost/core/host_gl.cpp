#include "devhost/core/host_gl.h"

#include "devhost/core/host_profile.h"
#include "devhost/core/service_set.h"

namespace kelvane::devhost {

HostGl::HostGl(bool wanted, GlStart start, HostProfile& profile, ServiceSet& services)
    : wanted_(wanted), start_(start), profile_(profile), services_(services) {}

GlContext* HostGl::context() {
    if (!wanted_ || tried_) return context_.get();
    tried_ = true;
    context_ = GlContext::create(&error_);
    if (!context_) profile_.report("GL: " + error_);
    return context_.get();
}

void HostGl::before_plugin_call() {
    GlContext* made = start_ == GlStart::before_plugins ? context() : context_if_made();
    // EGL refuses only a context that is lost or gone; the plug-in then meets
    // failing GL calls of its own, as under a real host, and a canvas draw
    // says so itself.
    if (made) (void)made->make_current();
}

bool HostGl::replace(std::string* error) {
    GlContext* made = context();
    if (!made) {
        if (error) *error = "no GL context";
        return false;
    }
    if (!made->recreate(error)) return false;
    services_.context_reset();
    return true;
}

}  // namespace kelvane::devhost
