/*
 * Copies a binding's identity texts into the host's PluginInfo record and stamps
 * kPluginApiVersion, returning the same record so an entry can answer with it directly.
 */
#include "plugin_support/plugin_entry.h"

namespace kelvane {

PluginInfo* fill_plugin_info(PluginInfo* info, const PluginIdentity& identity) noexcept {
    if (info == nullptr) return nullptr;
    info->api_version = kPluginApiVersion;
    info->name = identity.name;
    info->version = identity.version;
    info->description = identity.description;
    info->author = identity.author;
    return info;
}

}  // namespace kelvane
