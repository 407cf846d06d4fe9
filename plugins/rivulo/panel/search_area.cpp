/*
 * Builds the search bar and the results page, and routes their widgets' callbacks and the search
 * keys into the shared search model. Each bar callback first asks the shared state whether search
 * edits are taken. It then changes the model only through user_edit, which switches to the search
 * view and marks the panel dirty. show() writes the view's state back into the widgets. Keys are
 * looked up in two tables: any_view_key takes Slash, Ctrl+K and Enter in the input from any view,
 * and search_view_key takes the rest while search is open.
 */
#include "rivulo/panel/search_area.h"

#include <string>
#include <string_view>

#include "plugin_support/panel/widget_styles.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/search/search_model.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

namespace {

// The checkboxes start unchecked; show() sets them from the model once there is a search.
constexpr int32_t kUnchecked = 0;

// Enter maps here to submit_from_input, which any_view_key uses only while the input has the
// focus; kSearchViewKeys maps the same press to submit_or_play.
const KeyMap<PanelKey> kAnyViewKeys = {
    {{keys::kSlash}, PanelKey::slash_search},
    {{keys::kK, keys::kControl, kExtraModsToo}, PanelKey::open_search},
    {{keys::kEnter, 0, kExtraModsToo}, PanelKey::submit_from_input},
};

const KeyMap<PanelKey> kSearchViewKeys = {
    {{keys::kEscape, 0, kExtraModsToo}, PanelKey::close_search},         {{keys::kTab}, PanelKey::cycle_provider},
    {{keys::kL, keys::kControl, kExtraModsToo}, PanelKey::library_only}, {{keys::kL}, PanelKey::live_only},
    {{keys::kEnter, 0, kExtraModsToo}, PanelKey::submit_or_play},        {{keys::kA}, PanelKey::add_result},
};

}  // namespace

SearchArea::SearchArea(const Logger& log, PanelShared& shared, PanelPlayback& playback)
    : shared_(shared), playback_(playback), callbacks_(log.host(), log) {}

WidgetHandle SearchArea::build_bar() {
    const HostApi& host = shared_.host();
    // The header column holds two rows: the input with the provider dropdown, then the two
    // filters, a spacer and the login row.
    const WidgetHandle header = host.create_column(panel_layout::kNarrowGap);
    const WidgetHandle search_row = add_widget(host, header, host.create_row(panel_layout::kWideGap));
    input_ = add_widget(host, search_row, host.create_text_input("Search videos, tracks, or live..."));
    provider_dropdown_ = add_widget(host, search_row, host.create_dropdown());
    const WidgetHandle filter_row = add_widget(host, header, host.create_row(panel_layout::kWideGap));
    live_only_checkbox_ = add_widget(host, filter_row, host.create_checkbox("Live Only", kUnchecked));
    library_checkbox_ = add_widget(host, filter_row, host.create_checkbox("Library", kUnchecked));
    add_widget(host, filter_row, host.create_spacer());
    // The login label and button share a row, so show() hides or shows them together.
    spotify_row_ = add_widget(host, filter_row, host.create_row(panel_layout::kNarrowGap));
    spotify_status_label_ =
        add_widget(host, spotify_row_, host.create_label("Spotify not connected", styles::kLabelMuted));
    connect_button_ = add_widget(host, spotify_row_, host.create_button("Connect Spotify", styles::kButtonPrimary));
    install_bar_callbacks();
    return header;
}

template <class Edit>
void SearchArea::user_edit(Edit edit) {
    shared_.switch_to_search_view();
    edit(*shared_.services.search_model);
    shared_.dirty = true;
}

void SearchArea::install_bar_callbacks() {
    // Each callback returns early when the shared state takes no search edits, so a widget change
    // at that time leaves the model alone.
    callbacks_.on_text(input_, [this](std::string_view text) {
        if (!shared_.takes_search_edits()) return;
        user_edit([text](SearchModel& search) { search.set_query(std::string(text)); });
    });
    callbacks_.on_select(provider_dropdown_, [this](int32_t index) {
        if (!shared_.takes_search_edits()) return;
        // A negative index, or one past the kinds last written by show(), changes nothing; with
        // three kinds listed, index 3 is ignored.
        if (index < 0 || index >= static_cast<int32_t>(dropdown_kinds_.size())) return;
        const ProviderKind kind = dropdown_kinds_[static_cast<size_t>(index)];
        user_edit([kind](SearchModel& search) { search.set_provider(kind); });
    });
    callbacks_.on_toggle(live_only_checkbox_, [this](bool checked) {
        // The model only toggles, so the box's new state is compared with the model first. A box
        // checked while live_only is already true toggles nothing.
        if (!shared_.takes_search_edits() || checked == shared_.services.search_model->live_only) return;
        user_edit([](SearchModel& search) { search.toggle_live_only(); });
    });
    callbacks_.on_toggle(library_checkbox_, [this](bool checked) {
        if (!shared_.takes_search_edits() || checked == shared_.services.search_model->library_only) return;
        user_edit([](SearchModel& search) { search.toggle_library_only(); });
    });
    callbacks_.on_click(connect_button_, [this] { connect_spotify(); });
}

WidgetHandle SearchArea::build_page(WidgetHandle stack) {
    results_ = add_list_page(shared_.host(), stack, player_texts::kSearchHint);
    callbacks_.on_select(results_.list, [this](int32_t index) {
        shared_.writer().shows_list_selection(results_.list, index);
        if (!shared_.takes_search_edits()) return;
        SearchModel& search = *shared_.services.search_model;
        // The row is clamped against the result count before it becomes the model's selection.
        search.selection = clamp_row(index, search.results.size());
    });
    // Activation ignores the row's index and plays the model's selected result.
    callbacks_.on_activate(results_.list, [this](int32_t) { play_selected_result(); });
    return results_.page;
}

void SearchArea::show(const PlayerView& shown) {
    WidgetWriter& writer = shared_.writer();
    writer.visible(results_.page, shown.page == PanelPage::search);
    // dropdown_kinds_ follows the items written next, so an index from the select callback maps
    // onto the entries now shown.
    dropdown_kinds_ = shown.dropdown_kinds;
    writer.items(provider_dropdown_, shown.dropdown_items);
    SearchModel* search = shared_.services.search_model;
    // A fallback provider is put into the model directly rather than through user_edit, so it
    // neither switches the view nor marks the panel dirty.
    if (shown.provider_fallback && search != nullptr) search->set_provider(*shown.provider_fallback);
    if (shown.dropdown_index >= 0) writer.selected_index(provider_dropdown_, shown.dropdown_index);
    // Query and filters are written only while the view has a search; without one, the input keeps
    // its text.
    if (shown.has_search) {
        writer.text(input_, shown.query);
        writer.checked(live_only_checkbox_, shown.live_only);
        writer.checked(library_checkbox_, shown.library_only);
    }
    writer.visible(spotify_row_, shown.connect_shown);
    if (shown.connect_shown) writer.text(spotify_status_label_, player_texts::kConnectToSearch);
}

void SearchArea::show_results(const PlayerListView& results) {
    show_list(shared_.writer(), results_.list, results_.label, results);
}

void SearchArea::open() {
    if (shared_.services.search_model == nullptr) return;
    shared_.switch_to_search_view();
    // Focus is only requested here; the input is not focused directly.
    shared_.focus_input_request = true;
    shared_.dirty = true;
}

bool SearchArea::close() {
    // Closing restores the view that was current before search and asks for the focus to return;
    // nothing changes unless search is the current view.
    if (shared_.services.search_model == nullptr || shared_.view != PanelView::search) return false;
    shared_.view = shared_.previous_view;
    shared_.services.search_model->close();
    shared_.focus_request = true;
    shared_.dirty = true;
    return true;
}

void SearchArea::submit_or_play() {
    SearchModel* search = shared_.services.search_model;
    if (search == nullptr) return;
    // With the results list focused, Enter always plays, whatever the query.
    if (results_focused()) {
        play_selected_result();
        return;
    }
    const SearchState state = search->state;
    // A new search is sent when none has run, the last one failed, or the query differs from the
    // one searched. Otherwise Enter plays the selection once results are listed. In any other
    // case, such as results with none listed, it does nothing.
    if (state == SearchState::error || state == SearchState::idle || search->query_changed()) {
        search->submit();
        shared_.dirty = true;
    } else if (state == SearchState::results && !search->results.empty()) {
        play_selected_result();
    }
}

void SearchArea::play_selected_result() {
    SearchModel* search = shared_.services.search_model;
    if (search == nullptr) return;
    const SearchResult* result = search->selected_result();
    // Rows that cannot play or carry no address are ignored, and search stays open.
    if (result == nullptr || !result->playable || result->uri.empty()) return;
    // Playing is followed by closing search, which returns to the view before it.
    playback_.play_now(make_queue_item(*result));
    (void)close();
}

void SearchArea::connect_spotify() {
    SpotifyBackend* spotify = shared_.services.spotify;
    if (spotify == nullptr) return;
    const Logger log = plugin_logger(shared_.host());
    // A second browser login would take another port while the first still
    // waits for the user; the pending one is the one to finish.
    if (spotify->oauth_in_progress()) {
        log.warn("Spotify OAuth flow already in progress \u2014 check your browser");
        return;
    }
    std::string url;
    std::string error;
    // The login address is opened through the host only when the flow started; otherwise the error
    // is logged and nothing opens.
    if (spotify->start_oauth(url, error)) shared_.host().open_url(url.c_str());
    else log.errorf("Spotify OAuth failed to start: %s", error.c_str());
}

KeyOutcome SearchArea::any_view_key(const KeyPress& press, const KeyFocus& focused) {
    const std::optional<PanelKey> key = kAnyViewKeys.find(press);
    if (!key) return KeyOutcome::next_area;
    switch (*key) {
        case PanelKey::slash_search:
            // Slash typed in the input is text, so it is passed on rather than opening search.
            if (focused.input) return KeyOutcome::next_area;
            open();
            return KeyOutcome::used;
        case PanelKey::open_search:
            open();
            return KeyOutcome::used;
        case PanelKey::submit_from_input:
            if (!focused.input || shared_.services.search_model == nullptr) return KeyOutcome::next_area;
            // The view switches first; the input holds the focus, so submit_or_play sends or plays
            // by the model's state.
            shared_.switch_to_search_view();
            shared_.dirty = true;
            submit_or_play();
            return KeyOutcome::used;
        default:
            return KeyOutcome::next_area;
    }
}

KeyOutcome SearchArea::search_view_key(const KeyPress& press, const KeyFocus& focused) {
    const std::optional<PanelKey> key = kSearchViewKeys.find(press);
    if (!key) return KeyOutcome::left_to_host;
    // A search model must exist here, because it is dereferenced without a check.
    SearchModel& search = *shared_.services.search_model;
    switch (*key) {
        case PanelKey::close_search:
            (void)close();
            return KeyOutcome::used;
        case PanelKey::cycle_provider:
            (void)search.cycle_provider();
            break;
        case PanelKey::library_only:
            // Ctrl+L changes the library filter only for Spotify; with another provider the key
            // goes to the host.
            if (search.provider != ProviderKind::spotify) return KeyOutcome::left_to_host;
            search.toggle_library_only();
            break;
        case PanelKey::live_only:
            // With the input focused, L is a letter for the query, so it goes to the host; the
            // same holds for A below.
            if (focused.input) return KeyOutcome::left_to_host;
            search.toggle_live_only();
            break;
        case PanelKey::submit_or_play:
            submit_or_play();
            return KeyOutcome::used;
        case PanelKey::add_result: {
            if (focused.input) return KeyOutcome::left_to_host;
            const SearchResult* result = search.selected_result();
            PlayQueue* queue = shared_.services.play_queue;
            // An unplayable or missing result still counts as used, so A does nothing further but
            // is not passed on.
            if (queue == nullptr || result == nullptr || !result->playable) return KeyOutcome::used;
            queue->append(make_queue_item(*result));
            break;
        }
        default:
            return KeyOutcome::left_to_host;
    }
    // Every case that breaks here changed the model, so the panel is marked dirty.
    shared_.dirty = true;
    return KeyOutcome::used;
}

bool SearchArea::control_focused() const {
    // Only the dropdown, the two filters and the login button are checked; the input has
    // input_focused().
    for (WidgetHandle w : {provider_dropdown_, live_only_checkbox_, library_checkbox_, connect_button_}) {
        if (shared_.is_focused(w)) return true;
    }
    return false;
}

}  // namespace kelvane::plugin::rivulo
