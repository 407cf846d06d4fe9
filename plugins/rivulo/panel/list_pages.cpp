/*
 * Builds the browse and queue list pages and turns their selection and activation into changes of
 * the shared browse model and the play queue. Selection callbacks always pass the list's index to
 * the writer. They store it in the shared selection only while shared_.updating is false. Row
 * actions bound the stored selection with clamp_row against the current row count. Changes that
 * alter what the lists show set shared_.dirty, directly or through the playback calls.
 */
#include "rivulo/panel/list_pages.h"

namespace kelvane::plugin::rivulo {

ListPages::ListPages(const Logger& log, PanelShared& shared, PanelPlayback& playback)
    : shared_(shared), playback_(playback), callbacks_(log.host(), log) {}

WidgetHandle ListPages::build_browse_page(WidgetHandle stack) {
    browse_ = add_list_page(shared_.host(), stack, "Browse");
    callbacks_.on_select(browse_.list, [this](int32_t index) {
        shared_.writer().shows_list_selection(browse_.list, index);
        // With shared_.updating set, the index reaches only the writer and the model's selection
        // stays as it is.
        if (!shared_.updating) shared_.browse.selection = index;
    });
    callbacks_.on_activate(browse_.list, [this](int32_t) { activate_browse_row(); });
    return browse_.page;
}

WidgetHandle ListPages::build_queue_page(WidgetHandle stack) {
    queue_ = add_list_page(shared_.host(), stack, player_texts::kQueueEmpty);
    callbacks_.on_select(queue_.list, [this](int32_t index) {
        shared_.writer().shows_list_selection(queue_.list, index);
        if (!shared_.updating) shared_.queue_selection = index;
    });
    callbacks_.on_activate(queue_.list, [this](int32_t) { play_queue_selection(); });
    return queue_.page;
}

void ListPages::show(const PlayerView& shown) {
    WidgetWriter& writer = shared_.writer();
    writer.visible(browse_.page, shown.page == PanelPage::browse);
    writer.visible(queue_.page, shown.page == PanelPage::queue);
}

void ListPages::show_lists(const PlayerListsView& lists) {
    show_list(shared_.writer(), browse_.list, browse_.label, lists.browse);
    show_list(shared_.writer(), queue_.list, queue_.label, lists.queue);
}

void ListPages::activate_browse_row() {
    BrowseModel& browse = shared_.browse;
    if (browse.items.empty()) return;
    // The item is copied rather than referenced, so it stays valid even if open_children or
    // play_now change browse.items.
    const BrowseItem item = browse.items[static_cast<size_t>(clamp_row(browse.selection, browse.items.size()))];
    // A container opens its children in the browse list instead of playing. Without a browse
    // service, activating it does nothing.
    if (item.is_container) {
        if (shared_.services.browse_service != nullptr) {
            browse.open_children(shared_.services.browse_service, item.id);
            shared_.dirty = true;
        }
        return;
    }
    // A playable row goes through play_now, which puts it at the front of the shared queue rather
    // than bypassing it.
    playback_.play_now(queue_item_from_browse_item(item));
}

void ListPages::play_queue_selection() {
    PlayQueue* queue = shared_.services.play_queue;
    if (queue == nullptr || queue->upcoming().empty()) return;
    // The selection indexes upcoming(), so the jump makes that row current; the stored selection
    // then goes back to the first row.
    queue->jump_to(clamp_row(shared_.queue_selection, queue->upcoming().size()));
    shared_.queue_selection = 0;
    playback_.play_queue_current();
}

void ListPages::queue_browse_selection() {
    const BrowseModel& browse = shared_.browse;
    PlayQueue* queue = shared_.services.play_queue;
    if (queue == nullptr || browse.items.empty()) return;
    const BrowseItem& item = browse.items[static_cast<size_t>(clamp_row(browse.selection, browse.items.size()))];
    // Containers are never appended; only playable rows reach the queue.
    if (item.is_container) return;
    queue->append(queue_item_from_browse_item(item));
    shared_.dirty = true;
}

void ListPages::remove_queue_selection() {
    PlayQueue* queue = shared_.services.play_queue;
    if (queue == nullptr || queue->upcoming().empty()) return;
    int32_t& selection = shared_.queue_selection;
    queue->remove(clamp_row(selection, queue->upcoming().size()));
    const size_t left = queue->upcoming().size();
    // The selection keeps its index while a row is still there, else moves to the new last row.
    // For example, removing row 4 of 5 leaves 4 rows, so 4 >= 4 sets the selection to 3. An
    // emptied queue resets it to 0.
    if (left == 0) selection = 0;
    else if (selection >= static_cast<int32_t>(left)) selection = static_cast<int32_t>(left) - 1;
    shared_.dirty = true;
}

}  // namespace kelvane::plugin::rivulo
