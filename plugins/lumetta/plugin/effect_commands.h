#pragma once
#include <span>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"
#include "plugin_support/status.h"

namespace kelvane::plugin::lumetta {

// The five commands with their descriptions and default chords, each on the
// plug-in object (nothing while there is none):
// - "lumetta.toggle": puts the current effect on the focused pane, or takes
//   the pane's effect off;
// - "lumetta.next" / "lumetta.prev": the current effect moves (wrapping); a
//   focused pane that shows an effect takes the new one;
// - "lumetta.off": takes the focused pane's effect off;
// - "lumetta.params": opens or closes the parameter window (params_window.h).
std::span<const CommandSpec> lumetta_commands();
[[nodiscard]] Status register_lumetta_commands(HostApi host);

}  // namespace kelvane::plugin::lumetta
