#include "plugin_support/command_table.h"

namespace kelvane {

void register_commands(KelvaneHost* host, const CommandSpec* rows, size_t count) {
    const KelvaneHostTable* t = host->table;
    for (size_t i = 0; i < count; ++i) {
        const CommandSpec& row = rows[i];
        t->register_command(host, row.id, row.description, row.callback, row.user);
        if (row.chord && row.chord[0] != '\0') t->bind_key(host, row.chord, row.id);
    }
}

}  // namespace kelvane
