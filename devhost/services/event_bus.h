/*
 * Declares the subscription record and the bus that stores it. A subscription is matched for
 * removal by owner, event name and user pointer, and is told apart from a later one by its serial.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Plugin;

struct Subscription {
    // Taken from next_serial_, which starts at 1, so 0 never names a stored subscription.
    uint64_t serial = 0;
    std::string event;
    EventCallback callback = nullptr;
    void* user = nullptr;
    Plugin* owner = nullptr;
};

// Event subscriptions in the order they were made.
class EventBus : public Service {
public:
    void subscribe(std::string event, EventCallback callback, void* user, Plugin* owner);
    // Removes the owner's subscriptions matching (event, user); returns how many.
    size_t unsubscribe(const Plugin* owner, std::string_view event, void* user);
    std::vector<Subscription> subscribers(std::string_view event) const;
    bool active(uint64_t serial) const;
    size_t count() const { return subs_.size(); }
    void remove_owned_by(const Plugin* owner);

    // ---- Service ----
    const char* name() const override { return "events"; }
    // A plug-in's subscriptions are dropped when the plug-in is forgotten.
    void forget(Plugin& plugin) override { remove_owned_by(&plugin); }
    size_t count_owned_by(const Plugin* owner) const override;
    std::vector<std::string> dump() const override;

private:
    std::vector<Subscription> subs_;
    uint64_t next_serial_ = 1;
};

}  // namespace kelvane::devhost
