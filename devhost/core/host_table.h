#pragma once
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

// The full table of operations the stand-in offers: every group of the
// service catalogue installed. Each group lives in its own ops_<group>.cpp
// and fills its entries through one install_<group>_ops function. Entries of
// features not offered stay null.
const KelvaneHostTable& host_table();

void install_command_ops(KelvaneHostTable& table);
void install_event_ops(KelvaneHostTable& table);
void install_log_ops(KelvaneHostTable& table);
void install_config_ops(KelvaneHostTable& table);
void install_vault_ops(KelvaneHostTable& table);
void install_desktop_ops(KelvaneHostTable& table);
void install_file_ops(KelvaneHostTable& table);
void install_panel_ops(KelvaneHostTable& table);
void install_dialog_ops(KelvaneHostTable& table);
void install_widget_create_ops(KelvaneHostTable& table);
void install_widget_edit_ops(KelvaneHostTable& table);
void install_widget_callback_ops(KelvaneHostTable& table);

// Nulls the entry at `index` (0-based table position); false when out of range.
bool null_table_entry(KelvaneHostTable& table, size_t index);

}  // namespace kelvane::devhost
