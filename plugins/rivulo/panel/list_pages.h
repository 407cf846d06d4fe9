#pragma once
// The panel's two list pages: the browse page with the open playlist and the
// queue page with what plays next. Activating a row plays it now (through the
// shared queue) or opens a container; the queue page's rows jump the queue.
#include <cstdint>

#include "plugin_support/logger.h"
#include "plugin_support/panel/callback_table.h"
#include "rivulo/panel/panel_playback.h"
#include "rivulo/panel/panel_shared.h"

namespace kelvane::plugin::rivulo {

class ListPages {
public:
    ListPages(const Logger& log, PanelShared& shared, PanelPlayback& playback);
    ListPages(const ListPages&) = delete;
    ListPages& operator=(const ListPages&) = delete;

    // Each page appended to the pages' stack, with its list's callbacks.
    WidgetHandle build_browse_page(WidgetHandle stack);
    WidgetHandle build_queue_page(WidgetHandle stack);
    void show(const PlayerView& shown);
    void show_lists(const PlayerListsView& lists);

    void activate_browse_row();
    void play_queue_selection();
    // The browse selection onto the end of the queue (when it is no container).
    void queue_browse_selection();
    void remove_queue_selection();

    WidgetHandle browse_list() const { return browse_.list; }
    WidgetHandle queue_list() const { return queue_.list; }

private:
    PanelShared& shared_;
    PanelPlayback& playback_;
    CallbackTable callbacks_;
    ListPage browse_;
    ListPage queue_;
};

}  // namespace kelvane::plugin::rivulo
