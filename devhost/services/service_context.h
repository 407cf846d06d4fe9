#pragma once
#include <array>
#include <functional>
#include <string>

#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class GlContext;
class HostClock;
class PanelRegistry;
class Plugin;
class WidgetTree;

// What a canvas gets when the plug-in or the test gave it no size, and the
// colour its framebuffer starts from.
struct CanvasDefaults {
    std::array<int, 2> size{320, 240};
    std::array<float, 4> clear{0.0f, 0.0f, 0.0f, 1.0f};
};

// The little of the host a service may use, handed to it at start: record a
// fault or a start-up problem, call into a plug-in the way the host does, and
// the shared things a few services read (the clock, the GL context, which
// widgets are on screen). A service never needs the whole host, so it never
// reaches into another service's business through it.
class ServiceContext {
public:
    virtual void fault(const Plugin* plugin, std::string op, std::string message) = 0;
    virtual void report_startup_problem(std::string problem) = 0;
    // Runs `call` (a callback of the plug-in's) as every call into a plug-in
    // runs: GL current, and the plug-in's update brackets checked afterwards.
    virtual void call_plugin(Plugin& plugin, const char* entry, const std::function<void()>& call) = 0;

    virtual const HostClock& clock() const = 0;
    // The GL context, made now when it was not yet; null without one, and
    // then gl_error() says why.
    virtual GlContext* gl() = 0;
    // The context when it was made, else null: for releasing GL objects,
    // which exist only in a context that was made.
    virtual GlContext* gl_if_made() = 0;
    virtual const std::string& gl_error() const = 0;
    virtual CanvasDefaults canvas_defaults() const = 0;

    virtual const WidgetTree& widgets() const = 0;
    virtual PanelRegistry& panels() = 0;
    // The widget is in an open panel or a shown dialog with nothing hidden on the way up.
    virtual bool widget_shown(WidgetHandle handle) const = 0;
    // Moves keyboard focus between panels, calling the focus handlers (-1: none).
    virtual void set_focused_panel(int32_t panel) = 0;

protected:
    ~ServiceContext() = default;
};

}  // namespace kelvane::devhost
