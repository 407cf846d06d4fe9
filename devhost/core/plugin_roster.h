#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devhost/base/plugin.h"
#include "devhost/core/host_options.h"

namespace kelvane::devhost {

class FaultLog;
class OperationContext;
class PluginCalls;
class ServiceSet;

// The loaded plug-ins, in load order, and the life the host gives each: made
// from a library or from a descriptor in this process, its init called, shut
// down, unloaded. A plug-in done calling the host (its init failed, it was
// shut down, it is being unloaded) has everything it owned dropped by every
// service.
class PluginRoster {
public:
    // Each plug-in gets its own copy of `table`; `adjust_all` is applied to
    // it, before the plug-in's own adjustment.
    PluginRoster(const KelvaneHostTable& table, OperationContext& operations, ServiceSet& services, PluginCalls& calls,
                 FaultLog& faults, TableAdjust adjust_all)
        : table_(table),
          operations_(operations),
          services_(services),
          calls_(calls),
          faults_(faults),
          adjust_all_(std::move(adjust_all)) {}

    Plugin* load(const std::string& path, const PluginOptions& options = {}, std::string* error = nullptr);
    // A descriptor that lives in this process (no library).
    Plugin* add(const PluginDescriptor* descriptor, const PluginOptions& options, std::string* error = nullptr);
    bool init(Plugin& plugin);      // true when init returned 0
    void shutdown(Plugin& plugin);  // shutdown, then every service drops what the plug-in owned
    void unload(Plugin& plugin);    // shutdown when running, then closes the library
    void unload_all();              // last loaded first

    Plugin* find(std::string_view name) const;
    std::vector<Plugin*> all() const;

private:
    Plugin* adopt(std::unique_ptr<Plugin> plugin, const PluginOptions& options, std::string* error);

    const KelvaneHostTable& table_;
    OperationContext& operations_;
    ServiceSet& services_;
    PluginCalls& calls_;
    FaultLog& faults_;
    TableAdjust adjust_all_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace kelvane::devhost
