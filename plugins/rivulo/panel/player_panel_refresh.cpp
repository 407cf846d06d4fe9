// The per-frame refresh: gather what the panel shows from its players and
// models, work out the view, write it through the widget writer.
#include <unordered_set>

#include "rivulo/panel/player_panel.h"
#include "rivulo/search/search_model.h"
#include "rivulo/session/playback_session.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

// Nothing is read or written until the host has both its raw handle and its table, or once the
// panel is closed. The batch lives only for the inner block, so focus moves and the redraw request
// run after it closes. `updating` is true only while the panel's own writes happen.
void PlayerPanel::refresh() {
    if (host.raw() == nullptr || host.table() == nullptr || closed) return;
    PlayerView shown;
    {
        PanelUpdate batch = panel.update();
        updating = true;
        // `dirty` is read once here and cleared below only after the lists were rendered, so a
        // frame that changes something during the writes does not lose it.
        const bool lists_due = dirty;
        // Row images are made before the view is worked out, because the lists look up each row's
        // artwork in `row_images`, which this fills.
        if (lists_due) prepare_row_images();
        shown = player_view(gather_view_inputs(lists_due));
        if (shown.lists) {
            // The selections the view clamped into the new rows become the panel's state first, so
            // later input and the next frame start from rows that exist.
            adopt_list_selections(*shown.lists);
            render_lists(*shown.lists);
            // Runs after the lists are written, so only images of rows the lists no longer show
            // are released.
            drop_unshown_row_images(shown.lists->artwork_urls);
            dirty = false;
        }
        render_pages(shown);
        render_search_bar(shown);
        render_now_playing(shown);
        updating = false;
    }
    apply_focus_requests();
    // The view asks for animation while playback moves; the next frame is requested so the time
    // and seek bar keep advancing without input.
    if (shown.animate) host.request_panel_redraw(panel_id);
}

// Copies the panel's own state and reads each player once. The backend snapshot is taken only when
// the backend is the selected player, and its activity only when it plays this panel's item. The
// browse model and row image map are lent by address for this call; search and queue are passed as
// held.
PlayerViewInputs PlayerPanel::gather_view_inputs(bool lists_due) const {
    PlayerViewInputs in;
    in.view = current_view();
    in.sidebar_open = sidebar_open;
    in.compact = compact;
    in.muted = muted;
    in.volume = volume;
    in.library_selection = library_selection;
    in.queue_selection = queue_selection;
    in.lists_due = lists_due;
    in.has_backend = spotify != nullptr;
    // A missing backend counts as not connected, so the search bar can still offer to connect.
    in.backend_connected = spotify != nullptr && spotify->is_connected();
    in.backend_selected = backend_selected();
    in.backend_plays_here = backend_plays_here();
    if (in.backend_selected) in.backend = spotify->playback_snapshot();
    if (in.backend_plays_here) in.backend_active = spotify->is_active();
    // Without a session every session field keeps its default: idle, no error, zero position and
    // duration.
    if (session != nullptr) {
        in.has_session = true;
        in.session_state = session->state();
        in.session_live = session->is_live();
        in.session_error = session->last_error().message;
        in.quality = quality_policy_name(session->quality_policy());
        in.session_position_s = session->position();
        in.session_duration_s = session->duration();
    }
    in.now_playing = now_playing();
    in.queue = play_queue;
    in.browse = &browse;
    in.has_browse_service = browse_service != nullptr;
    in.search = search_model;
    in.row_images = &row_images;
    return in;
}

// Host images for the artwork of every row the lists will show, made (or
// asked for) before the rows are worked out.
void PlayerPanel::prepare_row_images() {
    for (const BrowseItem& item : library_items(browse)) row_image(item.artwork_url);
    for (const BrowseItem& item : browse.items) row_image(item.artwork_url);
    if (search_model != nullptr) {
        for (const SearchResult& r : search_model->results) row_image(r.artwork_url);
    }
    if (play_queue != nullptr) {
        for (const QueueItem& item : play_queue->upcoming()) row_image(item.artwork_url);
    }
}

void PlayerPanel::adopt_list_selections(const PlayerListsView& lists) {
    // While a playlist is open the library list shows the saved top level, whose selection is kept
    // apart; otherwise the library list's selection is `browse.selection`, taken on the next line.
    if (browse.showing_children) library_selection = lists.library.selection;
    browse.selection = lists.browse.selection;
    queue_selection = lists.queue.selection;
}

// An unchanged list is left alone by the writer: the host rebuilds every row
// of a list it is handed, and most dirty frames change none of them.
void PlayerPanel::render_lists(const PlayerListsView& lists) {
    // `parts` and `labels` are matched by index: the label of list i is `labels[i]`.
    const std::pair<WidgetHandle, const PlayerListView*> parts[] = {{library_list, &lists.library},
                                                                    {browse_list, &lists.browse},
                                                                    {results_list, &lists.results},
                                                                    {queue_list, &lists.queue}};
    const WidgetHandle labels[] = {library_hint_label, browse_title_label, search_status_label, queue_label};
    for (size_t i = 0; i < std::size(parts); ++i) {
        const auto& [list, shown] = parts[i];
        // A list handle of 0 means that list was not built; its label is skipped with it.
        if (list == 0) continue;
        writer.list_rows(list, shown->rows);
        writer.list_selection(list, shown->selection);
        writer.text(labels[i], shown->label);
    }
}

void PlayerPanel::render_pages(const PlayerView& shown) {
    writer.visible(sidebar_column, shown.sidebar_shown);
    const std::pair<WidgetHandle, PanelPage> pages[] = {{now_playing_page, PanelPage::now_playing},
                                                        {browse_page, PanelPage::browse},
                                                        {search_page, PanelPage::search},
                                                        {queue_page, PanelPage::queue}};
    // Each page is compared against the one page of the view, so at most one of them is made
    // visible.
    for (const auto& [page, which] : pages) writer.visible(page, which == shown.page);
    // Button i is the provider at `kPanelProviderOrder[i]`; the music-streaming button follows
    // whether a backend exists, the rest whether a browse service does.
    for (size_t i = 0; i < provider_buttons.size(); ++i) {
        const bool backend = kPanelProviderOrder[i] == ProviderKind::spotify;
        writer.visible(provider_buttons[i], backend ? shown.backend_button_shown : shown.browse_buttons_shown);
    }
}

void PlayerPanel::render_search_bar(const PlayerView& shown) {
    // The kinds are kept so a dropdown index chosen later can be mapped back to its provider.
    dropdown_kinds = shown.dropdown_kinds;
    writer.items(provider_dropdown, shown.dropdown_items);
    // When the search model's provider is not in the dropdown, the model is moved to the first
    // listed provider so it searches what the dropdown shows.
    if (shown.provider_fallback && search_model != nullptr) search_model->set_provider(*shown.provider_fallback);
    // An index of -1 (nothing listed) leaves the widget's selection as it was.
    if (shown.dropdown_index >= 0) writer.selected_index(provider_dropdown, shown.dropdown_index);
    if (shown.has_search) {
        writer.text(search_input, shown.query);
        writer.checked(live_only_checkbox, shown.live_only);
        writer.checked(library_checkbox, shown.library_only);
    }
    writer.visible(spotify_row, shown.connect_shown);
    if (shown.connect_shown) writer.text(spotify_status_label, player_texts::kConnectToSearch);
}

void PlayerPanel::render_now_playing(const PlayerView& shown) {
    writer.text(title_label, shown.title);
    writer.text(subtitle_label, shown.subtitle);
    writer.text(status_label, shown.status);
    writer.text(media_state_label, shown.media_state);
    writer.text(time_label, shown.time);
    writer.value(seek_slider, shown.seek);
    writer.visible(seek_slider, shown.seek_shown);
    writer.text(volume_label, shown.volume_text);
    writer.value(volume_slider, shown.volume);
}

void PlayerPanel::drop_unshown_row_images(const std::vector<std::string>& shown_urls) {
    // Without a host call to destroy images nothing is released and the map keeps every entry.
    if (!host.offers(&KelvaneHostTable::destroy_image)) return;
    const std::unordered_set<std::string> shown(shown_urls.begin(), shown_urls.end());
    for (auto it = row_images.begin(); it != row_images.end();) {
        // A failure (0) stays remembered so the address is not tried again.
        if (it->second != 0 && shown.count(it->first) == 0) {
            host.destroy_image(it->second);
            it = row_images.erase(it);
        } else {
            ++it;
        }
    }
}

void PlayerPanel::apply_focus_requests() {
    // The search-input request stays pending until the input exists and the host can focus, then
    // it is served once.
    if (focus_input_request && search_input != 0 && host.offers(&KelvaneHostTable::focus_widget)) {
        focus(search_input);
        focus_input_request = false;
    }
    // The general request is cleared even when the host cannot focus, so it is not retried every
    // frame.
    if (focus_request) {
        if (host.offers(&KelvaneHostTable::focus_widget)) {
            WidgetHandle target = play_pause_button;
            // In search the results list is preferred and the input used only when no results list
            // was built; in the queue view the queue list; with a playlist open the browse list;
            // otherwise Play/Pause.
            if (view == PanelView::search) target = results_list != 0 ? results_list : search_input;
            else if (view == PanelView::queue) target = queue_list;
            else if (browse.showing_children) target = browse_list;
            focus(target);
        }
        focus_request = false;
    }
}

}  // namespace kelvane::plugin::rivulo
