// Host operations: commands and their key chords.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/command_registry.h"

namespace kelvane::devhost {
namespace {

int32_t register_command(KelvaneHost* h, const char* id, const char* description, CommandCallback callback,
                         void* user) {
    OpCall c(h, "register_command");
    if (!c) return 0;
    std::string name = c.text(id, "id");
    // One fault covers both refusals, naming whichever applies. The empty id is reported first.
    if (name.empty() || !callback) {
        c.fault(name.empty() ? "empty command id" : "null callback for " + name);
        return 0;
    }
    // rfind(prefix, 0) == 0 tests that the id starts with "<plug-in>.". A mismatch is only
    // reported: "timer.start" from plug-in "clock" faults and is still added below.
    if (name.rfind(c.plugin().name() + ".", 0) != 0) {
        c.fault("command id \"" + name + "\" does not start with \"" + c.plugin().name() + ".\"");
    }
    // The owner is the calling plug-in. bind_key later compares against it.
    Command cmd{name, c.text(description, "description"), callback, user, &c.plugin(), {}};
    // A false result from add means the id is already registered.
    if (!c.service<CommandRegistry>().add(std::move(cmd))) {
        c.fault("command \"" + name + "\" is registered already");
        return 0;
    }
    return 1;
}

int32_t bind_key(KelvaneHost* h, const char* chord, const char* command_id) {
    OpCall c(h, "bind_key");
    if (!c) return 0;
    std::string keys = c.text(chord, "chord"), id = c.text(command_id, "command id");
    const Command* cmd = c.service<CommandRegistry>().find(id);
    // A command that exists but belongs to another plug-in is refused here. A missing one is left
    // to bind, which reports unknown_command.
    if (cmd && cmd->owner != &c.plugin()) {
        c.fault("command \"" + id + "\" belongs to another plug-in");
        return 0;
    }
    // Each BindResult gets its own fault. Only bound returns 1; every other case falls through to
    // 0.
    switch (c.service<CommandRegistry>().bind(keys, id)) {
        case BindResult::bound:
            return 1;
        case BindResult::bad_chord:
            c.fault("cannot read the chord \"" + keys + "\"");
            break;
        case BindResult::unknown_command:
            c.fault("no command \"" + id + "\" to bind " + keys + " to");
            break;
        case BindResult::chord_taken:
            c.fault("chord " + keys + " is bound to another command already");
            break;
    }
    return 0;
}

}  // namespace

void install_command_ops(KelvaneHostTable& t) {
    t.register_command = register_command;
    t.bind_key = bind_key;
}

}  // namespace kelvane::devhost
