#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/host_options.h"
#include "devhost/plugin.h"

namespace kelvane::devhost {

class Host;
class ServiceSet;

// The loaded plug-ins, in load order, and the life the host gives each: made
// from a library or from a descriptor in this process, its init called, shut
// down, unloaded. A plug-in done calling the host (its init failed, it was
// shut down, it is being unloaded) has everything it owned dropped by every
// service.
class PluginRoster {
public:
    PluginRoster(Host& host, ServiceSet& services) : host_(host), services_(services) {}

    Plugin* load(const std::string& path, const PluginOptions& options, std::string* error);
    Plugin* add(const PluginDescriptor* descriptor, const PluginOptions& options, std::string* error);
    bool init(Plugin& plugin);      // true when init returned 0
    void shutdown(Plugin& plugin);  // shutdown, then every service drops what the plug-in owned
    void unload(Plugin& plugin);    // shutdown when running, then closes the library
    void unload_all();              // last loaded first

    Plugin* find(std::string_view name) const;
    std::vector<Plugin*> all() const;

private:
    Plugin* adopt(std::unique_ptr<Plugin> plugin, const PluginOptions& options, std::string* error);

    Host& host_;
    ServiceSet& services_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace kelvane::devhost
