/*
 * Makes each catalogue service whose entry has a make function, then broadcasts host events to
 * them in catalogue order.
 */
#include "devhost/core/service_set.h"

#include <cstdio>
#include <cstdlib>

namespace kelvane::devhost {

ServiceSet::ServiceSet(const ServiceCatalogue& catalogue, const HostOptions& options, const HostProfile& profile) {
    for (const ServiceEntry& entry : catalogue) {
        if (!entry.make) continue;
        std::unique_ptr<Service> s = entry.make(options, profile);
        Service& ref = *s;
        // Keyed by the object's dynamic type, so get<S> finds it only under its most-derived
        // class. A second service of the same type leaves the first in the map, yet both still
        // receive the broadcasts.
        by_type_.emplace(std::type_index(typeid(ref)), s.get());
        services_.push_back(std::move(s));
    }
}

void ServiceSet::missing(const char* type) {
    // The type name comes from typeid, so it may be implementation-mangled.
    std::fprintf(stderr, "devhost: no service of type %s in the catalogue\n", type);
    std::abort();
}

void ServiceSet::start(ServiceContext& context) {
    for (const auto& s : services_) s->start(context);
}

void ServiceSet::forget(Plugin& plugin) {
    for (const auto& s : services_) s->forget(plugin);
}

void ServiceSet::frame(const HostClock& clock) {
    for (const auto& s : services_) s->frame(clock);
}

void ServiceSet::context_reset() {
    for (const auto& s : services_) s->context_reset();
}

std::vector<Service*> ServiceSet::all() const {
    std::vector<Service*> out;
    for (const auto& s : services_) out.push_back(s.get());
    return out;
}

}  // namespace kelvane::devhost
