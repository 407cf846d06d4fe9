#pragma once
// murmel's host commands.

#include "plugin_support/host_api.h"

namespace kelvane::plugin::murmel {

// The six chat commands, then the trust and block commands, without default
// chords; each reaches the plug-in's ChatApp. Nothing without register_command.
void register_chat_commands(HostApi host);

}  // namespace kelvane::plugin::murmel
