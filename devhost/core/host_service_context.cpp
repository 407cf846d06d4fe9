/*
 * Forwards each question a service asks of the host to the part that owns the answer. Faults go to
 * the fault log and startup problems to the profile. The clock comes from the frame driver, GL
 * from HostGl, and widget visibility and panel focus from Screen. Nothing is stored here.
 */
#include "devhost/core/host_service_context.h"

#include "devhost/core/fault_log.h"
#include "devhost/core/frame_driver.h"
#include "devhost/core/host_gl.h"
#include "devhost/core/host_profile.h"
#include "devhost/core/plugin_calls.h"
#include "devhost/core/screen.h"

namespace kelvane::devhost {

void HostServiceContext::fault(const Plugin* plugin, std::string op, std::string message) {
    faults_.record(plugin, std::move(op), std::move(message));
}

void HostServiceContext::report_startup_problem(std::string problem) {
    profile_.report(std::move(problem));
}

// Going through dispatch gives a service's call into a plug-in the same GL setup, nesting count
// and panel-update check as the host's own calls.
void HostServiceContext::call_plugin(Plugin& plugin, const char* entry, const std::function<void()>& call) {
    calls_.dispatch(plugin, entry, call);
}

const HostClock& HostServiceContext::clock() const {
    return frames_.clock();
}

GlContext* HostServiceContext::gl() {
    return gl_.context();
}

GlContext* HostServiceContext::gl_if_made() {
    return gl_.context_if_made();
}

const std::string& HostServiceContext::gl_error() const {
    return gl_.error();
}

bool HostServiceContext::widget_shown(WidgetHandle handle) const {
    return screen_.widget_shown(handle);
}

void HostServiceContext::set_focused_panel(int32_t panel) {
    screen_.set_focused_panel(panel);
}

}  // namespace kelvane::devhost
