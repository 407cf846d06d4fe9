#pragma once
// rivulo's descriptor: the seven entry functions the host calls. The plug-in
// library exports it through kelvane_plugin_init; the tests load it in-process.
#include "kelvane/plugin_api.h"

namespace kelvane::plugin::rivulo {

const PluginDescriptor* rivulo_descriptor();

}  // namespace kelvane::plugin::rivulo
