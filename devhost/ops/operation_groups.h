#pragma once
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

// Each group of operations fills its entries of the host table; the service
// catalogue (service_catalogue.cpp) names every group with the service it reaches.

void install_log_ops(KelvaneHostTable& table);              // ops_log.cpp
void install_command_ops(KelvaneHostTable& table);          // ops_commands.cpp
void install_event_ops(KelvaneHostTable& table);            // ops_events.cpp
void install_config_ops(KelvaneHostTable& table);           // ops_config.cpp
void install_vault_ops(KelvaneHostTable& table);            // ops_vault.cpp
void install_desktop_ops(KelvaneHostTable& table);          // ops_desktop.cpp
void install_file_ops(KelvaneHostTable& table);             // ops_files.cpp
void install_widget_create_ops(KelvaneHostTable& table);    // ops_widget_create.cpp
void install_widget_edit_ops(KelvaneHostTable& table);      // ops_widget_edit.cpp
void install_widget_callback_ops(KelvaneHostTable& table);  // ops_widget_callbacks.cpp
void install_panel_ops(KelvaneHostTable& table);            // ops_panels.cpp
void install_dialog_ops(KelvaneHostTable& table);           // ops_dialogs.cpp
void install_audio_capture_ops(KelvaneHostTable& table);    // ops_audio_capture.cpp
void install_audio_stream_ops(KelvaneHostTable& table);     // ops_audio_streams.cpp
void install_effect_chain_ops(KelvaneHostTable& table);     // ops_effect_chain.cpp: entries 190-195, 197, 198
void install_pane_effect_ops(KelvaneHostTable& table);      // ops_pane_effects.cpp
void install_tool_window_ops(KelvaneHostTable& table);      // ops_tool_windows.cpp

}  // namespace kelvane::devhost
