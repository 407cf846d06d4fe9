// The library's one export.
#include "plugin_support/plugin_entry.h"
#include "lumetta/plugin/lifecycle.h"

// The host receives the address of the descriptor that lumetta_descriptor() returns by reference.
KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() {
    return &kelvane::plugin::lumetta::lumetta_descriptor();
}
