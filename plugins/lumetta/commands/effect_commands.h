#pragma once
#include <span>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"
#include "plugin_support/status.h"

namespace kelvane::plugin::lumetta {

// "lumetta.toggle": puts the current effect on the focused pane, or takes the
// pane's effect off.
void cmd_toggle_effect(KelvaneHost* host, void* user);
// "lumetta.next" / "lumetta.prev": the current effect moves (wrapping); a
// focused pane that shows an effect takes the new one.
void cmd_next_effect(KelvaneHost* host, void* user);
void cmd_prev_effect(KelvaneHost* host, void* user);
// "lumetta.off": takes the focused pane's effect off.
void cmd_effects_off(KelvaneHost* host, void* user);

// The five commands with their descriptions and default chords.
std::span<const CommandSpec> lumetta_commands();
Status register_lumetta_commands(HostApi host);

}  // namespace kelvane::plugin::lumetta
