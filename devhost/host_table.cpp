#include "devhost/host_table.h"

#include <cstring>

namespace kelvane::devhost {

const KelvaneHostTable& host_table() {
    static const KelvaneHostTable table = [] {
        KelvaneHostTable t{};
        install_command_ops(t);
        install_event_ops(t);
        install_log_ops(t);
        install_config_ops(t);
        install_vault_ops(t);
        install_desktop_ops(t);
        install_file_ops(t);
        install_panel_ops(t);
        install_dialog_ops(t);
        install_widget_create_ops(t);
        install_widget_edit_ops(t);
        install_widget_callback_ops(t);
        return t;
    }();
    return table;
}

bool null_table_entry(KelvaneHostTable& table, size_t index) {
    if (index >= kHostTableSize) return false;
    // Every entry is one pointer wide (the header pins the layout), so the
    // table can be addressed as bytes by position.
    auto* bytes = reinterpret_cast<unsigned char*>(&table);
    std::memset(bytes + index * sizeof(void*), 0, sizeof(void*));
    return true;
}

}  // namespace kelvane::devhost
