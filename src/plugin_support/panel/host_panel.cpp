/*
 * Creates the host panel and its kit, keeping any refused id as -1, and destroys the host panel on
 * destruction unless it was never created or the host closed it.
 */
#include "plugin_support/panel/host_panel.h"

#include <algorithm>

namespace kelvane {

HostPanel::HostPanel(const Logger& log, const PanelPlacement& where)
    : log_(log),
      // Any negative id is the host's refusal.
      id_(std::max(-1, log.host().create_widget_panel(where.placement, where.size_fraction, where.title))),
      bracket_(log.host(), id_),
      writer_(log.host()),
      callbacks_(log.host(), log) {}

HostPanel::~HostPanel() {
    if (created() && !closed_) host().destroy_panel(id_);
}

bool HostPanel::open_on_host() const {
    // A host that gives no answer leaves value_or(1), so the panel counts as open.
    return created() && host().is_panel_open(id_).value_or(1) != 0;
}

}  // namespace kelvane
