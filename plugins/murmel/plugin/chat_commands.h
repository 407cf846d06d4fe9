#pragma once
// murmel's host commands.

#include "plugin_support/host_api.h"

namespace kelvane::plugin::murmel {

// The command that trusts, and so unblocks, the selected conversation's peer:
// texts that tell how to undo a block name it.
inline constexpr const char* kTrustCommandId = "murmel.trust_peer";
inline constexpr const char* kTrustCommandTitle = "Trust the peer of the current murmel chat";

// The six chat commands, then the trust and block commands, without default
// chords; each reaches the plug-in's ChatApp. Nothing without register_command.
void register_chat_commands(HostApi host);

}  // namespace kelvane::plugin::murmel
