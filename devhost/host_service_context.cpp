/*
 * Each override forwards to one of three parts the context holds: the host itself, its profile, or
 * its GL holder. A service therefore reaches fault recording, start-up problems, plug-in calls,
 * the clock, the GL context, canvas defaults, widgets, panels and the screen only through these
 * calls.
 */
#include "devhost/host_service_context.h"

#include "devhost/host.h"
#include "devhost/host_gl.h"
#include "devhost/host_profile.h"

namespace kelvane::devhost {

void HostServiceContext::fault(const Plugin* plugin, std::string op, std::string message) {
    host_.fault(plugin, std::move(op), std::move(message));
}

void HostServiceContext::report_startup_problem(std::string problem) {
    profile_.report(std::move(problem));
}

// Goes through Host::dispatch, so a service's call into a plug-in is made the same way as the
// host's own calls through PluginCalls.
void HostServiceContext::call_plugin(Plugin& plugin, const char* entry, const std::function<void()>& call) {
    host_.dispatch(plugin, entry, call);
}

const HostClock& HostServiceContext::clock() const {
    return host_.clock();
}

// Through the GL holder, whose gl() makes the context on first use (see Host::gl).
GlContext* HostServiceContext::gl() {
    return gl_.gl();
}

GlContext* HostServiceContext::gl_if_made() {
    return gl_.gl_if_made();
}

const std::string& HostServiceContext::gl_error() const {
    return gl_.error();
}

// Built from the host options each time it is called, not kept.
CanvasDefaults HostServiceContext::canvas_defaults() const {
    return {host_.options().default_canvas_size, host_.options().canvas_clear};
}

const WidgetTree& HostServiceContext::widgets() const {
    return host_.widgets();
}

PanelRegistry& HostServiceContext::panels() {
    return host_.panels();
}

bool HostServiceContext::widget_shown(WidgetHandle handle) const {
    return host_.screen().widget_shown(handle);
}

void HostServiceContext::set_focused_panel(int32_t panel) {
    host_.screen().set_focused_panel(panel);
}

}  // namespace kelvane::devhost
