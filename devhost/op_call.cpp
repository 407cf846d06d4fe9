/*
 * Each host operation builds an OpCall first. It reads the caller's host object, checks it, and
 * takes the host and the calling plug-in from it. Calls from a plug-in that does not accept calls,
 * and host-thread operations called from elsewhere, record a fault and leave ok_ false. The
 * lookups for widgets, panels and dialogs then refuse handle 0, unknown or removed ids, and
 * records of another plug-in, each with a fault and a null result.
 */
#include "devhost/op_call.h"

#include <cstdio>
#include <cstdlib>

namespace kelvane::devhost {

OpCall::OpCall(KelvaneHost* host, const char* op, Threading threading) : op_(op) {
    auto* object = reinterpret_cast<HostObject*>(host);
    if (!object || object->magic != kHostObjectMagic) {
        // Nothing to record the fault in: this is not one of our host objects.
        std::fprintf(stderr, "devhost: %s called with a host object the host never gave out\n", op);
        std::abort();
    }
    host_ = object->host;
    plugin_ = object->plugin;
    // The fault names the plug-in's current state, and the operation sees ok_ still false.
    if (!plugin_->accepts_calls()) {
        fault(std::string("called while the plug-in is ") + describe(plugin_->state()));
        return;
    }
    // Operations marked any_thread skip this test.
    if (threading == Threading::host_thread && !host_->on_host_thread()) {
        fault("called off the host thread");
        return;
    }
    ok_ = true;
}

// Every fault is recorded through the host under this operation's name, against the calling
// plug-in.
void OpCall::fault(std::string message) const { host_->fault(plugin_, op_, std::move(message)); }

std::string OpCall::text(const char* s, const char* what) const {
    // After the fault, null reads as an empty string, so the operation may still go on with "".
    if (s) return s;
    fault(std::string(what) + " is null");
    return {};
}

namespace {

// The thing an id names, when it exists and belongs to the caller; else a fault.
template <class T, class Id>
T* owned_by_caller(const OpCall& c, T* found, bool gone, const char* what, Id id, const char* gone_how) {
    std::string name = std::string(what) + " " + std::to_string(id);
    if (!found) {
        // gone separates an id that existed and was removed from one never given out: "widget 7
        // was removed" as against "unknown widget 7".
        c.fault(gone ? name + " " + gone_how : "unknown " + name);
        return nullptr;
    }
    if (found->owner != &c.plugin()) {
        c.fault(name + " belongs to another plug-in");
        return nullptr;
    }
    return found;
}

}  // namespace

Widget* OpCall::widget(WidgetHandle handle) const {
    // 0 stands for no widget here (a parent of 0 means none), so it is refused before any lookup.
    if (handle == 0) {
        fault("widget handle 0");
        return nullptr;
    }
    WidgetTree& tree = host_->widgets();
    return owned_by_caller(*this, tree.find(handle), tree.was_removed(handle), "widget", handle, "was removed");
}

Widget* OpCall::widget(WidgetHandle handle, std::initializer_list<WidgetKind> kinds) const {
    Widget* w = widget(handle);
    if (!w) return nullptr;
    // The kinds are tried in order. An empty list matches nothing and always faults, naming the
    // widget's actual kind.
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
    const PanelRegistry& panels = host_->panels();
    if (panels.panel_with_root(handle) || panels.dialog_with_root(handle)) {
        fault("widget " + std::to_string(handle) + " is the root of another panel or dialog");
        return nullptr;
    }
    return w;
}

Panel* OpCall::panel(int32_t id) const {
    PanelRegistry& r = host_->panels();
    return owned_by_caller(*this, r.panel(id), r.panel_destroyed(id), "panel", id, "was destroyed");
}

Dialog* OpCall::dialog(int32_t id) const {
    PanelRegistry& r = host_->panels();
    return owned_by_caller(*this, r.dialog(id), r.dialog_destroyed(id), "dialog", id, "was destroyed");
}

bool OpCall::place_root(WidgetHandle& slot, WidgetHandle root) const {
    // Putting back the root already in the slot succeeds at once. free_widget would refuse it,
    // since it is already that panel's or dialog's root. A root of 0 falls through to widget() and
    // faults, so this never clears a slot.
    if (slot == root && root != 0) return true;
    if (!free_widget(root)) return false;
    slot = root;
    return true;
}

}  // namespace kelvane::devhost
