#pragma once
// The state the host keeps per pane: the pane's address, volume, quality and
// search provider, and the shared queue with its repeat mode and shuffle.
//
// The text is one flat object without white space; "queue" comes last, an
// array of item objects, the current item first:
//   {"url":"...","volume":1,"quality":"auto","search_provider":"YouTube",
//    "repeat_mode":0,"shuffle":false,"queue":[{"provider":0,"uri":"...",
//    "title":"...","subtitle":"...","duration_ms":0,"is_live":false}]}
#include <string>
#include <vector>

#include "rivulo/playback/play_queue.h"
#include "rivulo/shell/panel_entry.h"

namespace kelvane::plugin::rivulo {

// Appends one item object, preceded by a comma unless `first` is set; clears `first`.
void write_queue_item_json(bool& first, std::string& out, const QueueItem& item);

// The state of the pane of `entry`, which has a session.
std::string write_saved_state(const PanelEntry& entry, const PlayQueue& queue);

// The items saved under "queue", in order. Read from the whole text as JSON;
// only a text that does not parse falls back to the bracketed slice after
// "queue": (an older or cut text). Elements that are not objects are skipped;
// a field of another type than written, or a provider outside the known
// ones, keeps its default.
std::vector<QueueItem> read_saved_queue(const char* text);

// Restores a pane: volume and quality always (defaults for missing keys), the
// search provider when named exactly, the address (which starts playing), and
// - only while the shared queue is empty, so that restoring several panes
// neither repeats the items nor reshuffles them - the saved queue with its
// first item current and the rest in their saved order, its repeat mode and
// its shuffle.
void apply_saved_state(PanelEntry& entry, PlayQueue& queue, const char* text);

}  // namespace kelvane::plugin::rivulo
