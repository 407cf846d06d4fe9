#pragma once
// The state the host keeps per pane (saved_pane.h tells its text): the pane's
// address, volume, quality and search provider, and the shared queue with its
// repeat mode and shuffle.
#include <string>

#include "rivulo/playback/play_queue.h"
#include "rivulo/plugin/panel_entry.h"
#include "rivulo/plugin/saved_pane.h"

namespace kelvane::plugin::rivulo {

// The state of the pane of `entry`, which has a session.
std::string write_saved_state(const PanelEntry& entry, const PlayQueue& queue);

// Restores a pane: volume and quality always (defaults for missing keys), the
// search provider when named exactly, the address (which starts playing), and
// - only while the shared queue is empty, so that restoring several panes
// neither repeats the items nor reshuffles them - the saved queue with its
// first item current and the rest in their saved order, its repeat mode and
// its shuffle.
void apply_saved_state(PanelEntry& entry, PlayQueue& queue, const char* text);

}  // namespace kelvane::plugin::rivulo
