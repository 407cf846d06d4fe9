#pragma once
#include <initializer_list>
#include <string>
#include <type_traits>

#include "devhost/base/plugin.h"
#include "devhost/core/operation_context.h"
#include "devhost/core/plugin_calls.h"
#include "devhost/core/screen.h"
#include "devhost/services/handle_table.h"
#include "devhost/services/panel_registry.h"
#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {

enum class Threading { host_thread, any_thread };

// The start of every host operation: finds the calling plug-in from its host
// object and refuses (recording a fault) calls from the wrong thread or after
// the plug-in was shut down. The lookups below record a fault for every handle
// the caller should not be using and return null.
class OpCall {
public:
    OpCall(KelvaneHost* host, const char* op, Threading threading = Threading::host_thread);
    explicit operator bool() const { return ok_; }

    Plugin& plugin() const { return *plugin_; }
    const char* op() const { return op_; }
    void fault(std::string message) const;

    // What the operation works on.
    template <class S>
    S& service() const {
        return ops_->service<S>();
    }
    WidgetTree& widgets() const { return ops_->widgets(); }
    PanelRegistry& panels() const { return ops_->panels(); }
    Screen& screen() const { return ops_->screen(); }
    // A call back into the plug-in (or another) from inside the operation.
    PluginCalls& calls() const { return ops_->calls(); }
    bool programmatic_changes_fire_callbacks() const { return ops_->programmatic_changes_fire_callbacks(); }

    // An array passed C-style: a count that is not negative, and a pointer
    // unless the count is 0. Otherwise a fault naming `what`.
    template <class N>
    bool array(const void* pointer, N count, const char* what) const {
        if (count >= 0 && (pointer || count == 0)) return true;
        fault(std::string(what) + (pointer ? " given" : " null") + " with count " + std::to_string(count));
        return false;
    }

    // A text argument the caller must give; null records a fault and reads as "".
    std::string text(const char* s, const char* what) const;

    // The record an id names in a service's table, when it exists and belongs
    // to the caller; otherwise null and a fault: "unknown stream 4", "stream 4
    // was destroyed" (`gone_how`), "stream 4 belongs to another plug-in".
    template <class T, class Id, auto Key>
    T* owned(HandleTable<T, Id, Key>& table, std::type_identity_t<Id> id, const char* what,
             const char* gone_how = "was destroyed") const {
        // The name is spelled out only for a fault: this runs on every call
        // that names a record, thousands of times a frame for a large panel.
        const auto name = [&] { return std::string(what) + " " + std::to_string(id); };
        T* found = table.find(id);
        if (!found) {
            fault(table.was_removed(id) ? name() + " " + gone_how : "unknown " + name());
            return nullptr;
        }
        if (found->owner != plugin_) {
            fault(name() + " belongs to another plug-in");
            return nullptr;
        }
        return found;
    }

    Widget* widget(WidgetHandle handle) const;
    Widget* widget(WidgetHandle handle, std::initializer_list<WidgetKind> kinds) const;
    // A widget that can be put somewhere (as a child or as a panel's or
    // dialog's root): the caller's, with no parent and not a root already.
    Widget* free_widget(WidgetHandle handle) const;
    // Makes `root` the root held in `slot` (a panel's or dialog's); false with a fault when it cannot be.
    bool place_root(WidgetHandle& slot, WidgetHandle root) const;
    Panel* panel(int32_t id) const;    // also a panel the user closed
    Dialog* dialog(int32_t id) const;  // also a dialog the user closed

private:
    OperationContext* ops_ = nullptr;
    Plugin* plugin_ = nullptr;
    const char* op_;
    bool ok_ = false;
};

}  // namespace kelvane::devhost
