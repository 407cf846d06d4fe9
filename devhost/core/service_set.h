#pragma once
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "devhost/core/service_entry.h"
#include "devhost/services/service.h"

namespace kelvane::devhost {

class HostProfile;
struct HostOptions;

// Every service the catalogue names, made once in the catalogue's order and
// found by its type (one of each). What happens to the host reaches them all
// in that order: its start, a plug-in done calling it, a frame, a new GL
// context. The services go with the set, in the same order.
class ServiceSet {
public:
    ServiceSet(const ServiceCatalogue& catalogue, const HostOptions& options, const HostProfile& profile);

    // Once, when the host is made, with the context each service keeps.
    void start(ServiceContext& context);
    void forget(Plugin& plugin);
    void frame(const HostClock& clock);
    void context_reset();

    // Every service, in catalogue order.
    std::vector<Service*> all() const;
    // The service of type S; null when the catalogue has none.
    template <class S>
    S* find() const {
        auto it = by_type_.find(std::type_index(typeid(S)));
        return it == by_type_.end() ? nullptr : static_cast<S*>(it->second);
    }
    // The service of type S; one the catalogue lacks is a mistake in the host itself.
    template <class S>
    S& get() const {
        S* s = find<S>();
        if (!s) missing(typeid(S).name());
        return *s;
    }

private:
    [[noreturn]] static void missing(const char* type);

    std::vector<std::unique_ptr<Service>> services_;
    std::unordered_map<std::type_index, Service*> by_type_;
};

}  // namespace kelvane::devhost
