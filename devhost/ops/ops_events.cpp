// Host operations: event subscriptions.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/event_bus.h"

namespace kelvane::devhost {
namespace {

int32_t subscribe_event(KelvaneHost* h, const char* event, EventCallback callback, void* user) {
    OpCall c(h, "subscribe_event");
    if (!c) return 0;
    std::string name = c.text(event, "event");
    // An empty name and a null callback are refused with one fault. The empty name is reported
    // first.
    if (name.empty() || !callback) {
        c.fault(name.empty() ? "empty event name" : "null callback for " + name);
        return 0;
    }
    // The subscription records the calling plug-in as its owner, and always returns 1 once the
    // checks pass.
    c.service<EventBus>().subscribe(name, callback, user, &c.plugin());
    return 1;
}

void unsubscribe_event(KelvaneHost* h, const char* event, void* user) {
    OpCall c(h, "unsubscribe_event");
    if (!c) return;
    // Removal is by owner, event name and user pointer, so a plug-in reaches only its own
    // subscriptions.
    c.service<EventBus>().unsubscribe(&c.plugin(), c.text(event, "event"), user);
}

}  // namespace

void install_event_ops(KelvaneHostTable& t) {
    t.subscribe_event = subscribe_event;
    t.unsubscribe_event = unsubscribe_event;
}

}  // namespace kelvane::devhost
