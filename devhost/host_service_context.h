/*
 * Gives services a narrow view of the host: the ServiceContext interface, with every call passed
 * on to the Host, its HostProfile or its HostGl.
 */
#pragma once
#include "devhost/service_context.h"

namespace kelvane::devhost {

class Host;
class HostGl;
class HostProfile;

// The host as its services see it: each call goes to the host's own part.
class HostServiceContext final : public ServiceContext {
public:
    // Only keeps the three references; it owns none of them. Each part must outlive the context,
    // which Host arranges by declaring service_context_ after them and before the services that
    // keep it.
    HostServiceContext(Host& host, HostProfile& profile, HostGl& gl) : host_(host), profile_(profile), gl_(gl) {}

    void fault(const Plugin* plugin, std::string op, std::string message) override;
    void report_startup_problem(std::string problem) override;
    void call_plugin(Plugin& plugin, const char* entry, const std::function<void()>& call) override;
    const HostClock& clock() const override;
    GlContext* gl() override;
    GlContext* gl_if_made() override;
    const std::string& gl_error() const override;
    CanvasDefaults canvas_defaults() const override;
    const WidgetTree& widgets() const override;
    PanelRegistry& panels() override;
    bool widget_shown(WidgetHandle handle) const override;
    void set_focused_panel(int32_t panel) override;

private:
    // Serves every call that the profile and GL holder do not.
    Host& host_;
    HostProfile& profile_;
    HostGl& gl_;
};

}  // namespace kelvane::devhost
