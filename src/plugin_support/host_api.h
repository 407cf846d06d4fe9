#pragma once
// HostApi: the C++ side of the host table, the way every plug-in calls the
// host. A copyable view of the KelvaneHost object with one method per table
// entry, named as the entry; each tests its entry for null, so a host that
// lacks a feature never gets a call through null:
//
//   kelvane::HostApi host(raw_host);
//   WidgetHandle label = host.create_label("Ready", 0);   // kNoWidget when absent
//   if (!host.offers(&KelvaneHostTable::vault_get)) ...    // optional features
//
// When the host offers no entry the method returns the interface's own "none":
// kNoWidget for widget handles, kNoId for panel, dialog and window ids,
// kNoObject for image, stream, capture and effect ids, false for operations
// without a result (true means the host was called), and an empty optional
// for every other result. Returned texts are copied at once.
//
// The methods are split by group over host_*_entries.h; logging,
// notifications, the vault, configuration and the command table have
// comfortable helpers of their own (logger.h, notifier.h, vault.h,
// plugin_config.h, command_table.h).

#include "plugin_support/host_media_entries.h"

namespace kelvane {

class HostApi : public HostMediaEntries {
public:
    using HostMediaEntries::HostMediaEntries;
};

}  // namespace kelvane
