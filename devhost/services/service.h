#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kelvane::devhost {

class HostClock;
class Plugin;
class ServiceContext;

// One part of what the host offers the plug-ins (widgets, panels, the vault,
// audio streams...), with the state behind its operations. The host keeps its
// services in a list (see service_catalogue.cpp) and tells each of them the
// same few things, so a service never needs to know about another.
class Service {
public:
    virtual ~Service() = default;

    // Short name for people: "widgets", "panels", "vault"...
    virtual const char* name() const = 0;

    // Once, in catalogue order, after the profile folder is made (or refused);
    // the GL context comes later, when first needed (ServiceContext::gl).
    // Problems go to ServiceContext::report_startup_problem; a service that
    // records faults or calls plug-ins later keeps the context.
    virtual void start(ServiceContext& context) { (void)context; }

    // The plug-in is done calling the host (its init failed, its shutdown
    // returned, or it is being unloaded): drop everything it owns. A service
    // records a fault for what the plug-in should have released itself.
    virtual void forget(Plugin& plugin) = 0;

    // How many live things `owner` holds here (compared by address only: the
    // plug-in may be gone).
    virtual size_t count_owned_by(const Plugin* owner) const = 0;

    // Each frame, after the host clock moved and before the plug-ins' on_frame.
    virtual void frame(const HostClock& clock) { (void)clock; }

    // The GL context was replaced: every GL object made in the old one is gone.
    virtual void context_reset() {}

    // What it holds, one line per record; empty when it holds nothing.
    virtual std::vector<std::string> dump() const = 0;
};

}  // namespace kelvane::devhost
