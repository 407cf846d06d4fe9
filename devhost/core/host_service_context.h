/*
 * Declares the view of the host that its services receive. It holds references to the fault log,
 * profile, plug-in caller, frame driver, GL holder, widget tree, panel registry and screen, plus
 * its own copy of the canvas defaults. Each override either answers from those members inline or
 * forwards in the matching source.
 */
#pragma once
#include "devhost/services/service_context.h"

namespace kelvane::devhost {

class FaultLog;
class FrameDriver;
class HostGl;
class HostProfile;
class PluginCalls;
class Screen;

// The host as its services see it: each call goes to the part that owns it.
class HostServiceContext final : public ServiceContext {
public:
    // Every argument except canvas_defaults is kept by reference, so each must outlive the
    // context. canvas_defaults is copied and later returned by value.
    HostServiceContext(FaultLog& faults, HostProfile& profile, PluginCalls& calls, const FrameDriver& frames,
                       HostGl& gl, CanvasDefaults canvas_defaults, const WidgetTree& widgets, PanelRegistry& panels,
                       Screen& screen)
        : faults_(faults),
          profile_(profile),
          calls_(calls),
          frames_(frames),
          gl_(gl),
          canvas_defaults_(canvas_defaults),
          widgets_(widgets),
          panels_(panels),
          screen_(screen) {}

    void fault(const Plugin* plugin, std::string op, std::string message) override;
    void report_startup_problem(std::string problem) override;
    void call_plugin(Plugin& plugin, const char* entry, const std::function<void()>& call) override;
    const HostClock& clock() const override;
    GlContext* gl() override;
    GlContext* gl_if_made() override;
    const std::string& gl_error() const override;
    CanvasDefaults canvas_defaults() const override { return canvas_defaults_; }
    const WidgetTree& widgets() const override { return widgets_; }
    PanelRegistry& panels() override { return panels_; }
    bool widget_shown(WidgetHandle handle) const override;
    void set_focused_panel(int32_t panel) override;

private:
    FaultLog& faults_;
    HostProfile& profile_;
    PluginCalls& calls_;
    // Const because the context only ever reads the clock from the frame driver.
    const FrameDriver& frames_;
    HostGl& gl_;
    CanvasDefaults canvas_defaults_;
    const WidgetTree& widgets_;
    PanelRegistry& panels_;
    Screen& screen_;
};

}  // namespace kelvane::devhost
