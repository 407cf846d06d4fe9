/*
 * Keeps one file-wide counter that each touch raises by one and copies into the entry, so later
 * touches get larger stamps; a reset sets it back to 0.
 */
#include "rivulo/plugin/panel_entry.h"

namespace kelvane::plugin::rivulo {
namespace {

double g_touch_counter = 0;

}  // namespace

bool panel_open(const PanelEntry& entry) {
    return entry.panel != nullptr && !entry.panel->is_closed();
}

void touch_panel_entry(PanelEntry& entry) {
    g_touch_counter += 1;
    entry.touch_stamp = g_touch_counter;
}

double touch_counter() {
    return g_touch_counter;
}

void reset_touch_counter() {
    g_touch_counter = 0;
}

}  // namespace kelvane::plugin::rivulo
