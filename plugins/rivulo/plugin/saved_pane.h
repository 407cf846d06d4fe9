#pragma once
// A pane's saved state as plain values, and its text: what the host keeps per
// pane and hands back, written and read without the pane it belongs to.
//
// The text is one flat object without white space; "queue" comes last, an
// array of item objects, the current item first:
//   {"url":"...","volume":1,"quality":"auto","search_provider":"YouTube",
//    "repeat_mode":0,"shuffle":false,"queue":[{"provider":0,"uri":"...",
//    "title":"...","subtitle":"...","duration_ms":0,"is_live":false}]}
#include <cstdint>
#include <string>
#include <vector>

#include "rivulo/model/playback_records.h"
#include "rivulo/playback/play_queue.h"

namespace kelvane::plugin::rivulo {

struct SavedPane {
    std::string url;
    float volume = 1.0f;
    QualityPolicy quality = QualityPolicy::automatic;
    std::string search_provider;  // a provider's name; empty: none written
    int32_t repeat_mode = 0;
    bool shuffle = false;
    std::vector<QueueItem> queue;  // the current item first
};

std::string write_saved_pane(const SavedPane& pane);

// Every key found by text search, defaults for missing ones (volume 1,
// quality "auto"); the volume held to 0..1, nan read as 1; the queue as
// read_saved_queue reads it.
SavedPane read_saved_pane(const char* text);

// Appends one item object, preceded by a comma unless `first` is set; clears `first`.
void write_queue_item_json(bool& first, std::string& out, const QueueItem& item);

// The items saved under "queue", in order. Read from the whole text as JSON;
// only a text that does not parse falls back to the bracketed slice after
// "queue": (an older or cut text). Elements that are not objects are skipped;
// a field of another type than written, or a provider outside the known
// ones, keeps its default; titles and subtitles are cut to what a panel
// shows (display_text.h).
std::vector<QueueItem> read_saved_queue(const char* text);

}  // namespace kelvane::plugin::rivulo
