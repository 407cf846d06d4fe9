#pragma once
// What the guard's log line calls a command callback. The host hands a
// callback no command id, so the table that registered it keeps the ids it
// went under; with a score of commands in one plug-in, "a command stopped"
// would leave everyone guessing which.

#include "kelvane/plugin_api.h"

namespace kelvane {

// Notes that `callback` runs the command `id` (register_commands does it for
// each row the host took). Host thread only, as registering is.
void remember_command_name(CommandCallback callback, const char* id);

// "command <id>" for a callback registered through the table, every id it went
// under joined by " or "; "a command" for any other. Host thread only. Allocates
// nothing, so it serves a line written once memory ran out; the text stays
// valid until the next remember_command_name.
const char* command_name(CommandCallback callback) noexcept;

}  // namespace kelvane
