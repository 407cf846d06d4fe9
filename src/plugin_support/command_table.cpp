/*
 * Registers a plug-in's command rows with the host, binds their default chords, and records each
 * accepted id for command_name.
 */
#include "plugin_support/command_table.h"

#include <string>

#include "plugin_support/command_names.h"

namespace kelvane {

Status register_commands(HostApi host, std::span<const CommandSpec> rows) {
    if (!host.offers(&KelvaneHostTable::register_command)) {
        return Status::unavailable("the host offers no register_command");
    }
    Status status;
    // Keeps only the first problem, so later rows never hide the earliest failure; registration
    // goes on regardless.
    auto note = [&status](Status problem) {
        if (status.is_ok()) status = std::move(problem);
    };
    for (const CommandSpec& row : rows) {
        if (host.register_command(row.id, row.description, row.callback, row.user) == 0) {
            note(Status::failed(std::string("the host refused command ") + (row.id ? row.id : "(null)")));
        } else {
            // Remembered only when the host accepted the row, so a refused id never names a
            // callback in a log line.
            remember_command_name(row.callback, row.id);
        }
        // A row's chord is still bound even when the host refused that row's registration.
        if (row.chord == nullptr || row.chord[0] == '\0') continue;
        if (!host.offers(&KelvaneHostTable::bind_key)) {
            note(Status::unavailable("the host offers no bind_key; default chords are not bound"));
        } else if (host.bind_key(row.chord, row.id) == 0) {
            note(Status::failed(std::string("the host refused chord ") + row.chord));
        }
    }
    return status;
}

}  // namespace kelvane
