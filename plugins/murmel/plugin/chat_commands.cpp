/*
 * Maps murmel's eight host commands to ChatApp calls. Each handler is a small free function on
 * ChatApp, and kOnApp turns it into a host callback through object_command for MurmelPlugin.
 * register_chat_commands hands the whole table to the host in one call.
 */
#include "murmel/plugin/chat_commands.h"

#include "murmel/plugin/murmel_plugin.h"
#include "plugin_support/command_table.h"

namespace kelvane::plugin::murmel {
namespace {

void toggle_panel(ChatApp& app) {
    app.toggle_panel();
}
void focus_composer(ChatApp& app) {
    app.focus_composer();
}
void send_clipboard(ChatApp& app) {
    app.send_clipboard_text();
}
void clear_history(ChatApp& app) {
    app.clear_history();
}
void add_demo_peer(ChatApp& app) {
    app.add_demo_peer();
}
// The attach command opens no file picker; it only explains attaching. Files arrive by being
// dropped on the panel.
void attach_file(ChatApp& app) {
    app.explain_attaching();
}
// Trust and block share decide_selected_peer and differ only in the state passed.
void trust_peer(ChatApp& app) {
    app.decide_selected_peer(TrustState::trusted);
}
void block_peer(ChatApp& app) {
    app.decide_selected_peer(TrustState::blocked);
}

// Each handler gets its own callback, fixed at compile time.
template <auto Handler>
constexpr CommandCallback kOnApp = &object_command<MurmelPlugin, Handler>;

}  // namespace

void register_chat_commands(HostApi host) {
    // The trust entry takes its id and title from the header's constants, so texts naming that
    // command stay in step with it.
    static const CommandSpec kCommands[] = {
        {"murmel.toggle_panel", "Toggle murmel panel", kOnApp<&toggle_panel>, nullptr, nullptr},
        {"murmel.compose", "Focus murmel composer", kOnApp<&focus_composer>, nullptr, nullptr},
        {"murmel.send_clipboard", "Send clipboard text to murmel", kOnApp<&send_clipboard>, nullptr, nullptr},
        {"murmel.clear_history", "Clear murmel transcript", kOnApp<&clear_history>, nullptr, nullptr},
        {"murmel.add_demo_peer", "Add a demo peer to the murmel", kOnApp<&add_demo_peer>, nullptr, nullptr},
        {"murmel.attach_file", "Attach a file to the current chat", kOnApp<&attach_file>, nullptr, nullptr},
        {kTrustCommandId, kTrustCommandTitle, kOnApp<&trust_peer>, nullptr, nullptr},
        {"murmel.block_peer", "Block the peer of the current murmel chat", kOnApp<&block_peer>, nullptr, nullptr},
    };
    // Not read: a command the host refuses is simply not there, and nothing is logged for it.
    (void)register_commands(host, kCommands);
}

}  // namespace kelvane::plugin::murmel
