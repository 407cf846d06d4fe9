#pragma once
// murmel's host commands.

#include "plugin_support/host_api.h"

namespace kelvane::plugin::murmel {

class ChatApp;

// The six chat commands, then the trust and block commands, with the app as
// user pointer and no default chords. Nothing without register_command.
void register_chat_commands(HostApi host, ChatApp* app);

}  // namespace kelvane::plugin::murmel
