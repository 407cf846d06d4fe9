// List activation, continuation through an open playlist and browse answers.
#include <algorithm>

#include "rivulo/panel/player_panel.h"
#include "rivulo/search/search_model.h"

namespace kelvane::plugin::rivulo {

// Copies a browse row's display fields into a queue entry: the row's id becomes the entry's uri,
// and the entry's own id is set to 0 rather than taken from the row.
QueueItem queue_item_from_browse_item(const BrowseItem& item) {
    QueueItem q;
    q.kind = item.kind;
    q.uri = item.id;
    q.title = item.title;
    q.subtitle = item.subtitle;
    q.artwork_url = item.artwork_url;
    q.duration_ms = item.duration_ms;
    q.is_live = item.is_live;
    q.id = 0;
    return q;
}

// ---- activation ----

void PlayerPanel::play_now(const QueueItem& item) {
    // Without a queue the item goes straight to a player, and nothing is recorded as current.
    if (play_queue == nullptr) {
        play_queue_item(item);
        return;
    }
    // With anything current or upcoming, the item is put at the front and jumped to, so it plays
    // before the rest. On an empty queue it is appended and advanced onto. Either way
    // play_queue_current then starts it.
    if (play_queue->has_current() || !play_queue->upcoming().empty()) {
        play_queue->insert(0, item);
        play_queue->jump_to(0);
    } else {
        play_queue->append(item);
        play_queue->advance();
    }
    play_queue_current();
}

void PlayerPanel::activate_library_row() {
    const std::vector<BrowseItem>& source = library_items(browse);
    if (source.empty()) return;
    // While children are shown, the remembered library_selection picks the row, otherwise
    // browse.selection does; the index is clamped to the list's size before use.
    const int32_t index = clamp_row(browse.showing_children ? library_selection : browse.selection, source.size());
    const BrowseItem item = source[static_cast<size_t>(index)];  // opening a container replaces the list
    if (item.is_container) {
        // Remembers which library row was opened before the browse list is replaced.
        library_selection = index;
        if (browse_service != nullptr) {
            browse.open_children(browse_service, item.id);
            // Opening a library container switches to the main view and asks for focus there.
            view = PanelView::main;
            focus_request = true;
            dirty = true;
        }
        return;
    }
    play_now(queue_item_from_browse_item(item));
}

void PlayerPanel::activate_browse_row() {
    if (browse.items.empty()) return;
    // The row is copied because opening a container replaces browse.items.
    const BrowseItem item = browse.items[static_cast<size_t>(clamp_row(browse.selection, browse.items.size()))];
    if (item.is_container) {
        if (browse_service != nullptr) {
            browse.open_children(browse_service, item.id);
            dirty = true;
        }
        return;
    }
    play_now(queue_item_from_browse_item(item));
}

void PlayerPanel::play_selected_result() {
    if (search_model == nullptr) return;
    const SearchResult* result = search_model->selected_result();
    // A result that is not playable or has no uri leaves search open and changes nothing.
    if (result == nullptr || !result->playable || result->uri.empty()) return;
    play_now(make_queue_item(*result));
    close_search();
}

void PlayerPanel::play_queue_selection() {
    if (play_queue == nullptr || play_queue->upcoming().empty()) return;
    // queue_selection indexes the upcoming list; after the jump it goes back to the first upcoming
    // row.
    play_queue->jump_to(clamp_row(queue_selection, play_queue->upcoming().size()));
    queue_selection = 0;
    play_queue_current();
}

void PlayerPanel::next_in_listing(const std::string& uri) {
    step_in_listing(uri, true);
}

void PlayerPanel::previous_in_listing(const std::string& uri) {
    step_in_listing(uri, false);
}

// From the item of `given_uri` (else the current one) in the open playlist to
// the nearest playable item on one side, which then plays from the queue.
void PlayerPanel::step_in_listing(const std::string& given_uri, bool forward) {
    const std::vector<BrowseItem>& items = browse.items;
    if (!browse.showing_children || play_queue == nullptr || items.size() < 2) return;
    // An empty uri falls back to the current queue item's uri; with neither, nothing moves.
    const std::string uri = given_uri.empty() ? current_uri() : given_uri;
    if (uri.empty()) return;
    // Only an item with a neighbour on that side is looked for.
    for (size_t k = 0; k + 1 < items.size(); ++k) {
        // Forward scans i over 0..n-2 and backward over 1..n-1, so the matched row always has a
        // neighbour on that side; with 3 rows, forward checks 0 and 1, backward checks 1 and 2.
        // Only the first matching playable row is used.
        const size_t i = forward ? k : k + 1;
        if (items[i].id != uri || items[i].is_container) continue;
        // Walks outward past containers; if only containers lie on that side, the outer return
        // leaves queue and selection untouched.
        for (size_t j = i; forward ? j + 1 < items.size() : j > 0;) {
            j = forward ? j + 1 : j - 1;
            if (items[j].is_container) continue;
            // The neighbour is appended and advanced onto, so each step grows the queue by one
            // entry.
            play_queue->append(queue_item_from_browse_item(items[j]));
            play_queue->advance();
            // The browse selection follows the row that now plays.
            browse.selection = static_cast<int32_t>(j);
            play_queue_current();
            return;
        }
        return;
    }
}

void PlayerPanel::on_browse_completion(const BrowseCompletion& completion) {
    // Each answer goes to the browse state together with its generation; either way the panel
    // redraws.
    if (completion.failed) browse.on_error(completion.error, completion.generation);
    else browse.on_listing(completion.listing, completion.generation);
    dirty = true;
}

}  // namespace kelvane::plugin::rivulo
