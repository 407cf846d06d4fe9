#pragma once
#include <cstddef>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::zephalo {

// The fourteen commands in registration order: id, description, callback, no
// user pointer and no default chord. Every callback runs on the plug-in
// object, and does nothing while the plug-in is not running.
extern const CommandSpec kVisualizerCommands[14];

void register_visualizer_commands(HostApi host);

}  // namespace kelvane::plugin::zephalo
