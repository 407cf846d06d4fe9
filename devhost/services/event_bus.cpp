/*
 * Holds subscriptions in a vector, in the order subscribe adds them, and stamps each with a serial
 * from a counter that only grows. subscribers hands back copies for one event, so a caller can run
 * callbacks even while those callbacks subscribe or unsubscribe. active tells whether a copied
 * serial still names a stored subscription.
 */
#include "devhost/services/event_bus.h"

#include <algorithm>

#include "devhost/base/plugin.h"

namespace kelvane::devhost {

void EventBus::subscribe(std::string event, EventCallback callback, void* user, Plugin* owner) {
    subs_.push_back(Subscription{next_serial_++, std::move(event), callback, user, owner});
}

size_t EventBus::unsubscribe(const Plugin* owner, std::string_view event, void* user) {
    // Every match is removed, so one owner's duplicate (event, user) subscriptions all go in a
    // single call.
    return std::erase_if(subs_,
                         [&](const Subscription& s) { return s.owner == owner && s.event == event && s.user == user; });
}

std::vector<Subscription> EventBus::subscribers(std::string_view event) const {
    std::vector<Subscription> out;
    for (const Subscription& s : subs_) {
        if (s.event == event) out.push_back(s);
    }
    return out;
}

bool EventBus::active(uint64_t serial) const {
    return std::any_of(subs_.begin(), subs_.end(), [&](const Subscription& s) { return s.serial == serial; });
}

void EventBus::remove_owned_by(const Plugin* owner) {
    std::erase_if(subs_, [&](const Subscription& s) { return s.owner == owner; });
}

size_t EventBus::count_owned_by(const Plugin* owner) const {
    return static_cast<size_t>(
        std::count_if(subs_.begin(), subs_.end(), [&](const Subscription& s) { return s.owner == owner; }));
}

std::vector<std::string> EventBus::dump() const {
    std::vector<std::string> out;
    for (const Subscription& s : subs_) out.push_back(s.event + " " + s.owner->name());
    return out;
}

}  // namespace kelvane::devhost
