#pragma once
#include <span>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"
#include "plugin_support/status.h"

namespace kelvane {

// Registers each row in table order, then binds its default chord when it has
// one. unavailable, with nothing registered, when the host offers no
// register_command; unavailable when it offers no bind_key and a row has a
// chord (the commands are registered all the same); failed when the host
// refused a row (the rows after it are still registered).
Status register_commands(HostApi host, std::span<const CommandSpec> rows);

}  // namespace kelvane
