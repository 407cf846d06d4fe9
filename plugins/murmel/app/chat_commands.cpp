/*
 * Registers murmel's host commands. Each entry carries the ChatApp as user pointer, and each
 * handler casts it back and forwards to one ChatApp method. A null app makes every handler except
 * attach_file do nothing.
 */
#include "murmel/app/chat_commands.h"

#include "murmel/app/chat_app.h"
#include "plugin_support/command_table.h"

namespace kelvane::plugin::murmel {

namespace {

// A null `user` yields null, and each caller then skips its call.
ChatApp* app_of(void* user) {
    return static_cast<ChatApp*>(user);
}

void cmd_toggle_chat_panel(KelvaneHost* host, void* user) {
    if (ChatApp* app = app_of(user)) app->toggle_panel(HostApi(host));
}

void cmd_focus_composer(KelvaneHost* host, void* user) {
    if (ChatApp* app = app_of(user)) app->focus_composer(HostApi(host));
}

void cmd_send_clipboard(KelvaneHost* host, void* user) {
    if (ChatApp* app = app_of(user)) app->send_clipboard_text(HostApi(host));
}

void cmd_clear_history(KelvaneHost*, void* user) {
    if (ChatApp* app = app_of(user)) app->clear_history();
}

void cmd_add_demo_peer(KelvaneHost*, void* user) {
    if (ChatApp* app = app_of(user)) app->add_demo_peer();
}

// Ignores the app. It only logs that drag-and-drop is the way to attach for now.
void cmd_attach_file(KelvaneHost* host, void*) {
    HostApi(host).log_info(kLogSource, "attach_file: use drag-and-drop for now");
}

// Trust and block act on the selected conversation's peer, with the checks of
// decide_selected_peer.
void cmd_trust_peer(KelvaneHost*, void* user) {
    if (ChatApp* app = app_of(user)) app->decide_selected_peer(TrustState::trusted);
}

void cmd_block_peer(KelvaneHost*, void* user) {
    if (ChatApp* app = app_of(user)) app->decide_selected_peer(TrustState::blocked);
}

}  // namespace

void register_chat_commands(HostApi host, ChatApp* app) {
    const CommandSpec rows[] = {
        {"murmel.toggle_panel", "Toggle murmel panel", &cmd_toggle_chat_panel, app, nullptr},
        {"murmel.compose", "Focus murmel composer", &cmd_focus_composer, app, nullptr},
        {"murmel.send_clipboard", "Send clipboard text to murmel", &cmd_send_clipboard, app, nullptr},
        {"murmel.clear_history", "Clear murmel transcript", &cmd_clear_history, app, nullptr},
        {"murmel.add_demo_peer", "Add a demo peer to the murmel", &cmd_add_demo_peer, app, nullptr},
        {"murmel.attach_file", "Attach a file to the current chat", &cmd_attach_file, app, nullptr},
        {"murmel.trust_peer", "Trust the peer of the current murmel chat", &cmd_trust_peer, app, nullptr},
        {"murmel.block_peer", "Block the peer of the current murmel chat", &cmd_block_peer, app, nullptr},
    };
    // Not read: a command the host refuses is simply not there, and nothing is logged for it.
    (void)register_commands(host, rows);
}

}  // namespace kelvane::plugin::murmel
