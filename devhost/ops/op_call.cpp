/*
 * Opens every host operation. The caller's host object gives the operation context and the calling
 * plug-in. Calls refused for the plug-in's state or the wrong thread are recorded in the fault
 * log, with ok_ left false. The lookups use the owned template against each service's handle
 * table, so an unknown id, a destroyed record or another plug-in's record yields null with a
 * fault.
 */
#include "devhost/ops/op_call.h"

#include <cstdio>
#include <cstdlib>

#include "devhost/core/fault_log.h"

namespace kelvane::devhost {

OpCall::OpCall(KelvaneHost* host, const char* op, Threading threading) : op_(op) {
    auto* object = reinterpret_cast<HostObject*>(host);
    if (!object || object->magic != kHostObjectMagic) {
        // Nothing to record the fault in: this is not one of our host objects.
        std::fprintf(stderr, "devhost: %s called with a host object the host never gave out\n", op);
        // Aborts because there is no context to record a fault in, and the pointer cannot be read
        // as a host object.
        std::abort();
    }
    ops_ = object->operations;
    plugin_ = object->plugin;
    if (!plugin_->accepts_calls()) {
        fault(std::string("called while the plug-in is ") + describe(plugin_->state()));
        return;
    }
    // Only host_thread operations check the thread; any_thread ones pass.
    if (threading == Threading::host_thread && !ops_->on_host_thread()) {
        fault("called off the host thread");
        return;
    }
    ok_ = true;
}

void OpCall::fault(std::string message) const {
    // Recorded with the operation's name against the calling plug-in.
    ops_->faults().record(plugin_, op_, std::move(message));
}

std::string OpCall::text(const char* s, const char* what) const {
    if (s) return s;
    fault(std::string(what) + " is null");
    return {};
}

Widget* OpCall::widget(WidgetHandle handle) const {
    if (handle == 0) {
        fault("widget handle 0");
        return nullptr;
    }
    // A removed widget is described as "was removed" rather than the default "was destroyed".
    return owned(ops_->widgets().table(), handle, "widget", "was removed");
}

Widget* OpCall::widget(WidgetHandle handle, std::initializer_list<WidgetKind> kinds) const {
    Widget* w = widget(handle);
    if (!w) return nullptr;
    for (WidgetKind k : kinds) {
        if (w->kind == k) return w;
    }
    fault("widget " + std::to_string(handle) + " is a " + kind_name(w->kind));
    return nullptr;
}

Widget* OpCall::free_widget(WidgetHandle handle) const {
    Widget* w = widget(handle);
    if (!w) return nullptr;
    if (w->parent != 0) {
        fault("widget " + std::to_string(handle) + " is a child of widget " + std::to_string(w->parent));
        return nullptr;
    }
    const PanelRegistry& panels = ops_->panels();
    if (panels.panel_with_root(handle) || panels.dialog_with_root(handle)) {
        fault("widget " + std::to_string(handle) + " is the root of another panel or dialog");
        return nullptr;
    }
    return w;
}

Panel* OpCall::panel(int32_t id) const {
    // Uses the default "was destroyed" for a panel whose id is no longer in the table.
    return owned(ops_->panels().panel_table(), id, "panel");
}

Dialog* OpCall::dialog(int32_t id) const {
    return owned(ops_->panels().dialog_table(), id, "dialog");
}

bool OpCall::place_root(WidgetHandle& slot, WidgetHandle root) const {
    // The current root is accepted without free_widget, which would fault on it for already being
    // a root. 0 is never placed, because widget(0) faults.
    if (slot == root && root != 0) return true;
    if (!free_widget(root)) return false;
    slot = root;
    return true;
}

}  // namespace kelvane::devhost
