#pragma once
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

// The full table of operations the stand-in offers: every group of the
// service catalogue installed. Each group lives in its own ops_<group>.cpp
// and fills its entries through one install_<group>_ops function, declared
// in the header of the service it reaches. Entries of features not offered
// stay null.
const KelvaneHostTable& host_table();

// Nulls the entry at `index` (0-based table position); false when out of range.
bool null_table_entry(KelvaneHostTable& table, size_t index);

}  // namespace kelvane::devhost
