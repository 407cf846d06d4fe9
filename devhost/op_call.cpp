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
    if (!plugin_->accepts_calls()) {
        fault(std::string("called while the plug-in is ") + describe(plugin_->state()));
        return;
    }
    if (threading == Threading::HostThread && !host_->on_host_thread()) {
        fault("called off the host thread");
        return;
    }
    ok_ = true;
}

void OpCall::fault(std::string message) const { host_->fault(plugin_, op_, std::move(message)); }

std::string OpCall::text(const char* s, const char* what) const {
    if (s) return s;
    fault(std::string(what) + " is null");
    return {};
}

Widget* OpCall::widget(WidgetHandle handle) const {
    Widget* w = host_->widgets().find(handle);
    if (!w) {
        if (handle == 0) fault("widget handle 0");
        else if (host_->widgets().was_removed(handle)) fault("widget " + std::to_string(handle) + " was removed");
        else fault("unknown widget " + std::to_string(handle));
        return nullptr;
    }
    if (w->owner != plugin_) {
        fault("widget " + std::to_string(handle) + " belongs to another plug-in");
        return nullptr;
    }
    return w;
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
    const PanelRegistry& panels = host_->panels();
    if (panels.panel_with_root(handle) || panels.dialog_with_root(handle)) {
        fault("widget " + std::to_string(handle) + " is the root of another panel or dialog");
        return nullptr;
    }
    return w;
}

Panel* OpCall::panel(int32_t id) const {
    Panel* p = host_->panels().panel(id);
    if (!p) {
        fault(host_->panels().panel_destroyed(id) ? "panel " + std::to_string(id) + " was destroyed"
                                                  : "unknown panel " + std::to_string(id));
        return nullptr;
    }
    if (p->owner != plugin_) {
        fault("panel " + std::to_string(id) + " belongs to another plug-in");
        return nullptr;
    }
    return p;
}

Dialog* OpCall::dialog(int32_t id) const {
    Dialog* d = host_->panels().dialog(id);
    if (!d) {
        fault(host_->panels().dialog_destroyed(id) ? "dialog " + std::to_string(id) + " was destroyed"
                                                   : "unknown dialog " + std::to_string(id));
        return nullptr;
    }
    if (d->owner != plugin_) {
        fault("dialog " + std::to_string(id) + " belongs to another plug-in");
        return nullptr;
    }
    return d;
}

}  // namespace kelvane::devhost
