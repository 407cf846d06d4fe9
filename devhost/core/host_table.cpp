#include "devhost/core/host_table.h"

#include <cstring>

namespace kelvane::devhost {

KelvaneHostTable make_host_table(const ServiceCatalogue& catalogue) {
    KelvaneHostTable table{};
    for (const ServiceEntry& entry : catalogue) {
        for (OpsInstaller install : entry.ops) install(table);
    }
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
