#pragma once
#include <thread>

#include "devhost/core/service_set.h"

namespace kelvane::devhost {

class FaultLog;
class PanelRegistry;
class PluginCalls;
class Screen;
class WidgetTree;

// The host as its operations see it, reached from the host object a plug-in
// hands back: the services (any by type, the widget tree and the panels at
// hand, as nearly every operation uses them), what the user sees, the way
// into the plug-ins, the faults, and the thread the host runs on. Made on
// the host thread.
class OperationContext {
public:
    OperationContext(ServiceSet& services, Screen& screen, PluginCalls& calls, FaultLog& faults,
                     bool programmatic_changes_fire_callbacks);

    template <class S>
    S& service() const {
        return services_.get<S>();
    }
    WidgetTree& widgets() const { return widgets_; }
    PanelRegistry& panels() const { return panels_; }
    Screen& screen() const { return screen_; }
    PluginCalls& calls() const { return calls_; }
    FaultLog& faults() const { return faults_; }
    bool on_host_thread() const { return std::this_thread::get_id() == host_thread_; }
    // A plug-in's own change to a shown widget calls its callbacks, as a user's would.
    bool programmatic_changes_fire_callbacks() const { return programmatic_changes_fire_callbacks_; }

private:
    ServiceSet& services_;
    WidgetTree& widgets_;
    PanelRegistry& panels_;
    Screen& screen_;
    PluginCalls& calls_;
    FaultLog& faults_;
    std::thread::id host_thread_;
    bool programmatic_changes_fire_callbacks_;
};

}  // namespace kelvane::devhost
