/*
 * Builds the operations' view of the host, looking the widget tree and panel registry up in the
 * service set only once.
 */
#include "devhost/core/operation_context.h"

#include "devhost/services/panel_registry.h"
#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {

// Must run on the host thread, which it records for on_host_thread. A catalogue lacking either
// service aborts here through get.
OperationContext::OperationContext(ServiceSet& services, Screen& screen, PluginCalls& calls, FaultLog& faults,
                                   bool programmatic_changes_fire_callbacks)
    : services_(services),
      widgets_(services.get<WidgetTree>()),
      panels_(services.get<PanelRegistry>()),
      screen_(screen),
      calls_(calls),
      faults_(faults),
      host_thread_(std::this_thread::get_id()),
      programmatic_changes_fire_callbacks_(programmatic_changes_fire_callbacks) {}

}  // namespace kelvane::devhost
