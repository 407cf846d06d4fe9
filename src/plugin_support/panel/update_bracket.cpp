/*
 * Each PanelUpdate enters on construction and leaves on destruction, so nested scopes only move
 * the shared depth count.
 */
#include "plugin_support/panel/update_bracket.h"

namespace kelvane {

PanelUpdate::PanelUpdate(UpdateBracket& bracket) : bracket_(bracket) {
    bracket_.enter();
}

PanelUpdate::~PanelUpdate() {
    bracket_.leave();
}

void UpdateBracket::enter() {
    // The depth is counted even without a panel, so depth() stays right.
    if (depth_++ == 0 && panel_id_ >= 0) host_.begin_panel_update(panel_id_);
}

void UpdateBracket::leave() noexcept {
    if (--depth_ == 0 && panel_id_ >= 0) host_.end_panel_update(panel_id_);
}

}  // namespace kelvane
