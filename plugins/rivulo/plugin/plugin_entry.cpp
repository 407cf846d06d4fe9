// The plug-in library's one export.
#include "plugin_support/plugin_entry.h"
#include "rivulo/plugin/plugin_descriptor.h"

KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() {
    return kelvane::plugin::rivulo::rivulo_descriptor();
}
