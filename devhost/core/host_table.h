#pragma once
#include "devhost/core/service_entry.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

// The table of operations a host made with `catalogue` offers: every group
// the catalogue names installed. Entries of features not offered stay null.
KelvaneHostTable make_host_table(const ServiceCatalogue& catalogue);

// Nulls the entry at `index` (0-based table position); false when out of range.
bool null_table_entry(KelvaneHostTable& table, size_t index);

}  // namespace kelvane::devhost
