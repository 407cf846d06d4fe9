#include "devhost/core/host_table.h"

#include <cstring>

#include "devhost/core/service_catalogue.h"

namespace kelvane::devhost {

const KelvaneHostTable& host_table() {
    static const KelvaneHostTable table = [] {
        KelvaneHostTable t{};
        for (const ServiceEntry& entry : service_catalogue()) {
            for (OpsInstaller install : entry.ops) install(t);
        }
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
