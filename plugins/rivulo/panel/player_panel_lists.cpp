// List rows, list activation, continuation through an open playlist and the
// per-frame widget refresh.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "plugin_support/panel/widget_writer.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/panel/player_panel.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/search_model.h"
#include "rivulo/session/playback_session.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

namespace {

int32_t clamp_index(int32_t index, size_t count) {
    if (count == 0) return 0;
    return std::clamp<int32_t>(index, 0, static_cast<int32_t>(count) - 1);
}

std::string duration_badge(int32_t duration_ms) {
    return duration_ms > 0 ? format_duration(duration_ms / 1000.0) : std::string();
}

}  // namespace

std::string format_duration(double seconds) {
    // Saturated: a bogus duration from a service must not overflow the conversion.
    constexpr double kMaxSeconds = 2147483647.0;
    double rounded = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0) + 0.5;
    if (rounded > kMaxSeconds) rounded = kMaxSeconds;
    const int64_t s = static_cast<int64_t>(rounded);
    const int64_t hours = s / 3600;
    const int64_t minutes = s / 60 - hours * 60;
    const int64_t secs = s % 60;
    char text[48];
    if (hours == 0) std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, minutes, secs);
    else std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes, secs);
    return text;
}

std::string format_time_text(double position_s, double duration_s, bool live) {
    if (live) return "LIVE";
    if (!(duration_s > 0)) return format_duration(position_s);
    return format_duration(position_s) + " / " + format_duration(duration_s);
}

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

// ---- rows ----

namespace {

std::optional<std::string> unless_empty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::vector<PanelRow> PlayerPanel::browse_rows(const std::vector<BrowseItem>& items) {
    std::vector<PanelRow> rows;
    rows.reserve(items.size());
    for (const BrowseItem& item : items) {
        const std::string badge = item.is_container ? "OPEN" : item.is_live ? "LIVE" : duration_badge(item.duration_ms);
        rows.push_back(PanelRow{item.id, item.title, unless_empty(item.subtitle), unless_empty(badge),
                                row_image(item.artwork_url), 1});
    }
    return rows;
}

// An unchanged list is left alone: the host rebuilds every row of a list it is
// handed, and most dirty frames change none of them.
void PlayerPanel::write_rows(WidgetHandle list, const std::vector<PanelRow>& rows) {
    list_writer.list_rows(list, rows);
}

void PlayerPanel::fill_library_rows() {
    if (host.table() == nullptr || library_list == 0) return;
    const std::vector<BrowseItem>& source = browse.showing_children ? browse.saved_root_items : browse.items;
    int32_t& selection = browse.showing_children ? library_selection : browse.selection;
    selection = clamp_index(selection, source.size());

    write_rows(library_list, browse_rows(source));
    host.set_list_selection(library_list, selection);

    std::string label;
    if (!sidebar_open || compact) label = "Sidebar hidden";
    else if (browse.loading) label = std::string("Loading ") + provider_kind_name(browse.provider);
    else if (browse.has_error) label = browse.last_error.message;
    else if (source.empty()) label = "No library items";
    else label = provider_kind_name(browse.provider);
    write_text(library_hint_label, label);
}

void PlayerPanel::fill_browse_rows() {
    if (host.table() == nullptr || browse_list == 0) return;
    browse.selection = clamp_index(browse.selection, browse.items.size());
    write_rows(browse_list, browse_rows(browse.items));
    host.set_list_selection(browse_list, browse.selection);

    std::string label;
    if (browse.loading) label = browse.showing_children ? "Loading playlist..." : "Loading...";
    else if (browse.has_error) label = browse.last_error.message;
    else if (browse.showing_children) label = browse.parent_title.empty() ? "Playlist" : browse.parent_title;
    else label = "Choose a library item from the sidebar";
    write_text(browse_title_label, label);
}

void PlayerPanel::fill_search_rows() {
    if (host.table() == nullptr || results_list == 0) return;
    if (search_model == nullptr) {
        write_rows(results_list, {});
        host.set_list_selection(results_list, 0);
        write_text(search_status_label, "Type a query and press Enter");
        return;
    }
    const std::vector<SearchResult>& results = search_model->results;
    std::vector<PanelRow> rows;
    rows.reserve(results.size());
    for (const SearchResult& r : results) {
        rows.push_back(PanelRow{r.uri.empty() ? r.id : r.uri, r.title, unless_empty(r.subtitle), unless_empty(r.badge),
                                row_image(r.artwork_url), r.playable ? 1 : 0});
    }
    write_rows(results_list, rows);
    host.set_list_selection(results_list, clamp_index(search_model->selection, results.size()));

    std::string label;
    switch (search_model->state) {
        case SearchState::closed:
        case SearchState::idle:
            label = search_model->query.empty() ? "Type a query and press Enter" : "Press Enter to search";
            break;
        case SearchState::searching:
            label = "Searching...";
            break;
        case SearchState::results:
            label = std::to_string(results.size()) + " results";
            break;
        case SearchState::error:
            label = search_model->last_error.message;
            break;
        default:
            label = "Type a query and press Enter";
            break;
    }
    write_text(search_status_label, label);
}

void PlayerPanel::fill_queue_rows() {
    if (host.table() == nullptr || queue_list == 0) return;
    static const std::vector<QueueItem> kNone;
    const std::vector<QueueItem>& upcoming = play_queue != nullptr ? play_queue->upcoming() : kNone;
    queue_selection = clamp_index(queue_selection, upcoming.size());
    std::vector<PanelRow> rows;
    rows.reserve(upcoming.size());
    for (const QueueItem& item : upcoming) {
        rows.push_back(PanelRow{item.uri, item.title, unless_empty(item.subtitle),
                                unless_empty(item.is_live ? "LIVE" : duration_badge(item.duration_ms)),
                                row_image(item.artwork_url), 1});
    }
    write_rows(queue_list, rows);
    host.set_list_selection(queue_list, queue_selection);

    std::string label = "Queue is empty";
    if (play_queue != nullptr && play_queue->current() != nullptr)
        label = "Now playing: " + play_queue->current()->title;
    if (!upcoming.empty()) label += "  Next up: " + std::to_string(upcoming.size());
    write_text(queue_label, label);
}

// ---- activation ----

void PlayerPanel::play_now(const QueueItem& item) {
    if (play_queue == nullptr) {
        play_queue_item(item);
        return;
    }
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
    const std::vector<BrowseItem>& source = browse.showing_children ? browse.saved_root_items : browse.items;
    if (source.empty()) return;
    const int32_t index = clamp_index(browse.showing_children ? library_selection : browse.selection, source.size());
    const BrowseItem item = source[static_cast<size_t>(index)];  // opening a container replaces the list
    if (item.is_container) {
        library_selection = index;
        if (browse_service != nullptr) {
            browse.open_children(browse_service, item.id);
            view = static_cast<uint8_t>(PanelView::main);
            focus_request = true;
            dirty = true;
        }
        return;
    }
    play_now(queue_item_from_browse_item(item));
}

void PlayerPanel::activate_browse_row() {
    if (browse.items.empty()) return;
    const BrowseItem item = browse.items[static_cast<size_t>(clamp_index(browse.selection, browse.items.size()))];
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
    if (result == nullptr || !result->playable || result->uri.empty()) return;
    play_now(make_queue_item(*result));
    close_search();
}

void PlayerPanel::play_queue_selection() {
    if (play_queue == nullptr || play_queue->upcoming().empty()) return;
    play_queue->jump_to(clamp_index(queue_selection, play_queue->upcoming().size()));
    queue_selection = 0;
    play_queue_current();
}

void PlayerPanel::next_in_listing(const std::string& given_uri) {
    if (!browse.showing_children || play_queue == nullptr || browse.items.empty()) return;
    std::string uri = given_uri;
    if (uri.empty() && play_queue->current() != nullptr) uri = play_queue->current()->uri;
    if (uri.empty()) return;
    const std::vector<BrowseItem>& items = browse.items;
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (items[i].id != uri || items[i].is_container) continue;
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (items[j].is_container) continue;
            play_queue->append(queue_item_from_browse_item(items[j]));
            play_queue->advance();
            browse.selection = static_cast<int32_t>(j);
            play_queue_current();
            return;
        }
        return;
    }
}

void PlayerPanel::previous_in_listing(const std::string& given_uri) {
    if (!browse.showing_children || play_queue == nullptr || browse.items.size() < 2) return;
    std::string uri = given_uri;
    if (uri.empty() && play_queue->current() != nullptr) uri = play_queue->current()->uri;
    if (uri.empty()) return;
    const std::vector<BrowseItem>& items = browse.items;
    for (size_t i = 1; i < items.size(); ++i) {
        if (items[i].id != uri || items[i].is_container) continue;
        for (size_t j = i; j-- > 0;) {
            if (items[j].is_container) continue;
            play_queue->append(queue_item_from_browse_item(items[j]));
            play_queue->advance();
            browse.selection = static_cast<int32_t>(j);
            play_queue_current();
            return;
        }
        return;
    }
}

void PlayerPanel::on_browse_completion(const BrowseCompletion& completion) {
    if (completion.failed) browse.on_error(completion.error, completion.generation);
    else browse.on_listing(completion.listing, completion.generation);
    dirty = true;
}

// ---- writes that skip what is already there ----

void PlayerPanel::write_text(WidgetHandle widget, const std::string& text) {
    if (widget == 0 || !host.offers(&KelvaneHostTable::set_text)) return;
    auto it = written_texts.find(widget);
    if (it != written_texts.end() && it->second == text) return;
    host.set_text(widget, text.c_str());
    written_texts[widget] = text;
}

void PlayerPanel::write_visibility(WidgetHandle widget, bool shown) {
    if (widget == 0 || !host.offers(&KelvaneHostTable::set_visibility)) return;
    const int32_t mode = shown ? kWidgetShown : kWidgetHidden;
    auto it = written_visibility.find(widget);
    if (it != written_visibility.end() && it->second == mode) return;
    host.set_visibility(widget, mode);
    written_visibility[widget] = mode;
}

void PlayerPanel::write_value(WidgetHandle widget, float value) {
    if (widget == 0 || !host.offers(&KelvaneHostTable::set_value)) return;
    auto it = written_values.find(widget);
    if (it != written_values.end() && it->second == value) return;
    host.set_value(widget, value);
    written_values[widget] = value;
}

void PlayerPanel::write_checked(WidgetHandle widget, bool checked) {
    if (widget == 0 || !host.offers(&KelvaneHostTable::set_checked)) return;
    const int32_t value = checked ? 1 : 0;
    auto it = written_checked.find(widget);
    if (it != written_checked.end() && it->second == value) return;
    host.set_checked(widget, value);
    written_checked[widget] = value;
}

void PlayerPanel::write_items(WidgetHandle widget, const std::vector<std::string>& items) {
    if (widget == 0 || !host.offers(&KelvaneHostTable::set_items)) return;
    auto it = written_items.find(widget);
    if (it != written_items.end() && it->second == items) return;
    std::vector<const char*> texts;
    texts.reserve(items.size());
    for (const std::string& item : items) texts.push_back(item.c_str());
    host.set_items(widget, texts.data(), static_cast<int32_t>(texts.size()));
    written_items[widget] = items;
    written_selected.erase(widget);  // new items may reset the host's selection
}

void PlayerPanel::write_selected_index(WidgetHandle widget, int32_t index) {
    if (widget == 0 || index < 0 || !host.offers(&KelvaneHostTable::set_selected_index)) return;
    auto it = written_selected.find(widget);
    if (it != written_selected.end() && it->second == index) return;
    host.set_selected_index(widget, index);
    written_selected[widget] = index;
}

// ---- the refresh ----

void PlayerPanel::drop_unshown_row_images(const std::vector<std::string>& shown_urls) {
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

void PlayerPanel::refresh() {
    if (host.raw() == nullptr || host.table() == nullptr || closed) return;
    updating = true;
    host.begin_panel_update(panel_id);
    if (dirty) {
        refresh_lists();
        dirty = false;
    }
    refresh_pages();
    refresh_search_bar();
    refresh_now_playing();
    write_text(media_state_label, media_state_text());
    refresh_transport();
    host.end_panel_update(panel_id);
    updating = false;
    apply_focus_requests();
    if (keeps_animating()) host.request_panel_redraw(panel_id);
}

void PlayerPanel::refresh_lists() {
    fill_library_rows();
    fill_browse_rows();
    fill_search_rows();
    fill_queue_rows();
    std::vector<std::string> shown;
    const std::vector<BrowseItem>& library = browse.showing_children ? browse.saved_root_items : browse.items;
    for (const BrowseItem& item : library) shown.push_back(item.artwork_url);
    for (const BrowseItem& item : browse.items) shown.push_back(item.artwork_url);
    if (search_model != nullptr) {
        for (const SearchResult& r : search_model->results) shown.push_back(r.artwork_url);
    }
    if (play_queue != nullptr) {
        for (const QueueItem& item : play_queue->upcoming()) shown.push_back(item.artwork_url);
    }
    drop_unshown_row_images(shown);
}

void PlayerPanel::refresh_pages() {
    write_visibility(sidebar_column, sidebar_open && !compact);

    WidgetHandle page = now_playing_page;
    if (view == static_cast<uint8_t>(PanelView::search)) page = search_page;
    else if (view == static_cast<uint8_t>(PanelView::queue)) page = queue_page;
    else if (browse.showing_children) page = browse_page;
    for (WidgetHandle p : {now_playing_page, browse_page, search_page, queue_page}) write_visibility(p, p == page);

    write_visibility(provider_buttons[0], spotify != nullptr);
    for (size_t i = 1; i < provider_buttons.size(); ++i)
        write_visibility(provider_buttons[i], browse_service != nullptr);
}

void PlayerPanel::refresh_search_bar() {
    dropdown_kinds.clear();
    std::vector<std::string> items;
    const ProviderKind wanted = search_model != nullptr ? search_model->provider : ProviderKind::youtube;
    int32_t index = -1;
    for (ProviderKind kind : kPanelProviderOrder) {
        const bool listed = kind == ProviderKind::spotify ? spotify != nullptr : search_model != nullptr;
        if (!listed) continue;
        if (kind == wanted && index < 0) index = static_cast<int32_t>(dropdown_kinds.size());
        dropdown_kinds.push_back(kind);
        items.emplace_back(provider_kind_name(kind));
    }
    write_items(provider_dropdown, items);
    if (index < 0 && !dropdown_kinds.empty()) {
        if (search_model != nullptr) search_model->set_provider(dropdown_kinds.front());
        index = 0;
    }
    write_selected_index(provider_dropdown, index);

    if (search_model != nullptr) {
        write_text(search_input, search_model->query);
        write_checked(live_only_checkbox, search_model->live_only);
        write_checked(library_checkbox, search_model->library_only);
    }

    const bool spotify_search = search_model != nullptr && search_model->provider == ProviderKind::spotify;
    const bool show_connect = spotify_search && (spotify == nullptr || !spotify->is_connected());
    write_visibility(spotify_row, show_connect);
    if (show_connect) write_text(spotify_status_label, "Spotify is disconnected. Connect to search your library.");
}

void PlayerPanel::refresh_now_playing() {
    const std::string title = now_playing().title;
    write_text(title_label, title.empty() ? "Rivulo" : title);

    std::string subtitle = now_playing().subtitle;
    if (subtitle.empty()) {
        subtitle = session != nullptr && session->state() == PlaybackState::error
                       ? session->last_error().message
                       : "Open a playlist or search to start playback";
    }
    write_text(subtitle_label, subtitle);

    std::string status = now_playing().source_label;
    if (status.empty()) status = "Idle";
    if (play_queue != nullptr) {
        if (play_queue->shuffle()) status += "  Shuffle On";
        if (play_queue->repeat_mode() == RepeatMode::all) status += "  Repeat All";
        else if (play_queue->repeat_mode() == RepeatMode::one) status += "  Repeat One";
    }
    if (session != nullptr) status += std::string("  ") + quality_policy_name(session->quality_policy());
    write_text(status_label, trim_ascii_whitespace(status));
}

std::string PlayerPanel::media_state_text() const {
    std::string media_state = "Idle";
    if (backend_selected()) {
        const SpotifyPlaybackSnapshot snapshot = spotify->playback_snapshot();
        if (!snapshot.track_name.empty()) media_state = snapshot.is_playing ? "Spotify playing" : "Spotify paused";
        else if (!spotify->is_connected()) media_state = "Spotify disconnected";
    } else if (session != nullptr) {
        switch (session->state()) {
            case PlaybackState::idle:
                media_state = "No media playing";
                break;
            case PlaybackState::resolving:
                media_state = "Resolving media...";
                break;
            case PlaybackState::ready:
                media_state = "Ready";
                break;
            case PlaybackState::opening:
                media_state = "Opening stream...";
                break;
            case PlaybackState::playing:
                media_state = session->is_live() ? "Live playback" : "Playing";
                break;
            case PlaybackState::paused:
                media_state = "Paused";
                break;
            case PlaybackState::refreshing:
                media_state = "Refreshing stream...";
                break;
            case PlaybackState::stopped:
                media_state = "Stopped";
                break;
            case PlaybackState::error:
                media_state = session->last_error().message;
                break;
        }
    }
    return media_state;
}

void PlayerPanel::refresh_transport() {
    double position = 0;
    double duration = 0;
    if (backend_plays_here()) {
        const SpotifyPlaybackSnapshot snapshot = spotify->playback_snapshot();
        position = snapshot.position_ms / 1000.0;
        duration = snapshot.duration_ms / 1000.0;
    } else if (session != nullptr) {
        position = session->position();
        duration = session->duration();
    }
    const bool live = now_playing().is_live;
    const bool seekable = !live && duration > 0;
    write_text(time_label, format_time_text(position, duration, live));
    float seek_value = 0;
    if (seekable) {
        const float fraction = static_cast<float>(position / duration);
        seek_value = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    }
    write_value(seek_slider, seek_value);
    write_visibility(seek_slider, seekable);

    if (muted) {
        write_text(volume_label, "Muted");
    } else {
        write_text(volume_label, "Vol " + std::to_string(static_cast<int32_t>(volume * 100.0f + 0.5f)) + "%");
    }
    write_value(volume_slider, volume);
}

void PlayerPanel::apply_focus_requests() {
    if (focus_input_request && search_input != 0 && host.offers(&KelvaneHostTable::focus_widget)) {
        focus(search_input);
        focus_input_request = false;
    }
    if (focus_request) {
        if (host.offers(&KelvaneHostTable::focus_widget)) {
            WidgetHandle target = play_pause_button;
            if (view == static_cast<uint8_t>(PanelView::search))
                target = results_list != 0 ? results_list : search_input;
            else if (view == static_cast<uint8_t>(PanelView::queue)) target = queue_list;
            else if (browse.showing_children) target = browse_list;
            focus(target);
        }
        focus_request = false;
    }
}

bool PlayerPanel::keeps_animating() const {
    bool animate = false;
    if (backend_plays_here()) {
        animate = spotify->is_active();
    } else if (session != nullptr) {
        const PlaybackState s = session->state();
        animate = s == PlaybackState::resolving || s == PlaybackState::opening || s == PlaybackState::playing ||
                  s == PlaybackState::paused || s == PlaybackState::refreshing;
    }
    return animate;
}

}  // namespace kelvane::plugin::rivulo
