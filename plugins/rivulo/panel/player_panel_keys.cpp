// Keys, widget callbacks and the small actions that keys and buttons share.
#include <algorithm>
#include <cmath>

#include <optional>
#include <string_view>

#include "plugin_support/logger.h"
#include "plugin_support/panel/key_map.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/panel/player_panel.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/search_model.h"
#include "rivulo/session/playback_session.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

namespace {

// Clamps into the rows of a list of `count` items. An empty list yields 0, so callers check for
// emptiness before indexing. Examples: 7 with a count of 3 gives 2; -1 gives 0.
int32_t clamp_index(int32_t index, size_t count) {
    if (count == 0) return 0;
    return std::clamp<int32_t>(index, 0, static_cast<int32_t>(count) - 1);
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// ---- host callbacks ----

int32_t PlayerPanel::on_key(KelvaneHost*, int32_t, int32_t key, int32_t, int32_t action, int32_t mods, void* user) {
    // The user pointer carries the panel. A null pointer reports the key as unused.
    if (user == nullptr) return 0;
    return static_cast<PlayerPanel*>(user)->handle_key(key, action, mods);
}

// `focused` arrives as an integer, and any nonzero value means the panel gained the focus.
void PlayerPanel::on_focus(KelvaneHost*, int32_t, int32_t focused, void* user) {
    auto* panel = static_cast<PlayerPanel*>(user);
    if (panel == nullptr) return;
    if (focused != 0 && panel->interaction_callback) panel->interaction_callback();
    panel->dirty = true;
}

// Same effect as the member handler: GL objects are forgotten, `gl_released` is cleared and the
// panel is marked dirty.
void PlayerPanel::on_context_reset(int32_t, void* user) {
    auto* panel = static_cast<PlayerPanel*>(user);
    if (panel == nullptr) return;
    panel->renderer.forget_gl_objects();
    panel->gl_released = false;
    panel->dirty = true;
}

// ---- focus facts ----

bool PlayerPanel::is_focused_widget(WidgetHandle widget) const {
    // Handle 0 stands for no widget. A host that gives no answer counts as "not focused".
    if (widget == 0) return false;
    return host.is_widget_focused(panel_id, widget).value_or(0) != 0;
}

// Covers every focusable widget except the search input and the four lists. `handle_key` uses it
// to leave Tab and the arrow keys to such a control.
bool PlayerPanel::other_control_focused() const {
    for (WidgetHandle w : {provider_dropdown, live_only_checkbox, library_checkbox, connect_button, prev_button,
                           play_pause_button, next_button, repeat_button, shuffle_button, seek_slider, volume_slider}) {
        if (is_focused_widget(w)) return true;
    }
    for (WidgetHandle w : provider_buttons) {
        if (is_focused_widget(w)) return true;
    }
    return false;
}

void PlayerPanel::focus(WidgetHandle widget) {
    // Handle 0 is ignored rather than sent to the host.
    if (widget != 0) host.focus_widget(panel_id, widget);
}

void PlayerPanel::switch_to_search_view() {
    // `previous_view` is saved only on entering search, so repeated calls while searching keep the
    // view that `close_search` returns to. The model is opened on every call.
    if (view != static_cast<uint8_t>(PanelView::search)) {
        previous_view = view;
        view = static_cast<uint8_t>(PanelView::search);
    }
    if (search_model != nullptr) search_model->open();
}

// ---- keys ----

// Each area has its own map; handle_key asks them in order, so a key an area
// leaves alone reaches the next one.
enum class PlayerPanel::PanelKey : uint8_t {
    // every view
    slash_search,
    open_search,
    submit_from_input,
    // the search view
    close_search,
    cycle_provider,
    library_only,
    live_only,
    submit_or_play,
    add_result,
    // the other views
    back,
    tab,
    activate_row,
    toggle_sidebar,
    add_to_queue,
    remove_from_queue,
    // transport
    play_pause,
    next,
    previous,
    shuffle,
    repeat,
    quality,
    mute,
    paste_url,
    // volume and seeking
    volume_up,
    volume_down,
    seek_back,
    seek_forward,
};

namespace {

using PanelKey = PlayerPanel::PanelKey;
// Entries marked with this also match when further modifiers are held.
constexpr bool kExtraModsToo = true;  // the key also works with further modifiers held

// Looked up first, in every view.
const KeyMap<PanelKey> kAnyViewKeys = {
    {{keys::kSlash}, PanelKey::slash_search},
    {{keys::kK, keys::kControl, kExtraModsToo}, PanelKey::open_search},
    {{keys::kEnter, 0, kExtraModsToo}, PanelKey::submit_from_input},
};

// In the search view this table is the last one asked.
const KeyMap<PanelKey> kSearchViewKeys = {
    {{keys::kEscape, 0, kExtraModsToo}, PanelKey::close_search},         {{keys::kTab}, PanelKey::cycle_provider},
    {{keys::kL, keys::kControl, kExtraModsToo}, PanelKey::library_only}, {{keys::kL}, PanelKey::live_only},
    {{keys::kEnter, 0, kExtraModsToo}, PanelKey::submit_or_play},        {{keys::kA}, PanelKey::add_result},
};

// Used in every view except search.
const KeyMap<PanelKey> kListViewKeys = {
    {{keys::kEscape, 0, kExtraModsToo}, PanelKey::back},
    {{keys::kTab}, PanelKey::tab},
    {{keys::kEnter, 0, kExtraModsToo}, PanelKey::activate_row},
    {{keys::kB}, PanelKey::toggle_sidebar},
    {{keys::kA}, PanelKey::add_to_queue},
    {{keys::kD}, PanelKey::remove_from_queue},
};

// Single plain letters and Space, so they are never taken while the search input has the focus.
const KeyMap<PanelKey> kTransportKeys = {
    {{keys::kSpace}, PanelKey::play_pause}, {{keys::kN}, PanelKey::next},      {{keys::kP}, PanelKey::previous},
    {{keys::kS}, PanelKey::shuffle},        {{keys::kR}, PanelKey::repeat},    {{keys::kQ}, PanelKey::quality},
    {{keys::kM}, PanelKey::mute},           {{keys::kV}, PanelKey::paste_url},
};

// Arrow keys, taken only when no list and no other control has the focus, so those widgets keep
// arrow navigation.
const KeyMap<PanelKey> kVolumeSeekKeys = {
    {{keys::kUp}, PanelKey::volume_up},
    {{keys::kDown}, PanelKey::volume_down},
    {{keys::kLeft}, PanelKey::seek_back},
    {{keys::kRight}, PanelKey::seek_forward},
};

}  // namespace

// Returns 1 for a key the panel used and 0 to leave it to the host. Only presses and repeats
// count, so a held arrow keeps stepping the volume or seek.
int32_t PlayerPanel::handle_key(int32_t key, int32_t action, int32_t mods) {
    if (closed || (action != keys::kPress && action != keys::kRepeat)) return 0;
    const KeyPress press{key, 0, action, mods};
    const KeyFocus focused = key_focus();
    if (const std::optional<PanelKey> k = kAnyViewKeys.find(press)) {
        if (any_view_key(*k, focused) == KeyOutcome::used) return 1;
    }
    // In the search view the lookup ends here: transport, volume and seek keys do nothing there,
    // and any other key returns 0.
    if (view == static_cast<uint8_t>(PanelView::search) && search_model != nullptr) {
        const std::optional<PanelKey> k = kSearchViewKeys.find(press);
        return k && search_view_key(*k, focused) == KeyOutcome::used ? 1 : 0;
    }
    if (const std::optional<PanelKey> k = kListViewKeys.find(press)) {
        const KeyOutcome outcome = list_view_key(*k, focused);
        // `left_to_host` returns 0 at once; only `next_area` lets the key go on to the transport
        // and volume tables.
        if (outcome != KeyOutcome::next_area) return outcome == KeyOutcome::used ? 1 : 0;
    }
    // Transport, volume and seeking leave every key to the search input while it has the focus.
    if (focused.input) return 0;
    if (const std::optional<PanelKey> k = kTransportKeys.find(press)) {
        transport_key(*k);
        return 1;
    }
    // A focused list or control keeps the arrow keys.
    if (focused.list || focused.control) return 0;
    const std::optional<PanelKey> k = kVolumeSeekKeys.find(press);
    return k && volume_seek_key(*k) == KeyOutcome::used ? 1 : 0;
}

PlayerPanel::KeyFocus PlayerPanel::key_focus() const {
    // One focus snapshot is taken per key, so every handler below sees the same state.
    KeyFocus f;
    f.input = is_focused_widget(search_input);
    f.library = is_focused_widget(library_list);
    f.browse = is_focused_widget(browse_list);
    f.results = is_focused_widget(results_list);
    f.queue = is_focused_widget(queue_list);
    f.list = f.library || f.browse || f.results || f.queue;
    f.control = other_control_focused();
    return f;
}

PlayerPanel::KeyOutcome PlayerPanel::any_view_key(PanelKey key, const KeyFocus& focused) {
    switch (key) {
        case PanelKey::slash_search:
            // A slash typed into the input passes on, and with no later table taking it, reaches
            // the host as text.
            if (focused.input) return KeyOutcome::next_area;
            open_search();
            return KeyOutcome::used;
        case PanelKey::open_search:
            open_search();
            return KeyOutcome::used;
        // Enter counts here only when the search input has the focus. Any other Enter goes on to
        // the view tables.
        case PanelKey::submit_from_input:
            if (!focused.input || search_model == nullptr) return KeyOutcome::next_area;
            // The input stays visible in every view, so Enter there first switches to search and
            // then submits.
            switch_to_search_view();
            dirty = true;
            submit_or_play();
            return KeyOutcome::used;
        default:
            return KeyOutcome::next_area;
    }
}

// Cases that `break` share the final `dirty = true`; cases that return skip it.
PlayerPanel::KeyOutcome PlayerPanel::search_view_key(PanelKey key, const KeyFocus& focused) {
    switch (key) {
        case PanelKey::close_search:
            close_search();
            return KeyOutcome::used;
        case PanelKey::cycle_provider:
            search_model->cycle_provider();
            break;
        case PanelKey::library_only:
            // Ctrl+L applies only to the Spotify provider; otherwise the key goes to the host.
            if (search_model->provider != ProviderKind::spotify) return KeyOutcome::left_to_host;
            search_model->toggle_library_only();
            break;
        case PanelKey::live_only:
            // A plain L typed into the input stays text.
            if (focused.input) return KeyOutcome::left_to_host;
            search_model->toggle_live_only();
            break;
        case PanelKey::submit_or_play:
            submit_or_play();
            return KeyOutcome::used;
        case PanelKey::add_result: {
            if (focused.input) return KeyOutcome::left_to_host;
            const SearchResult* result = search_model->selected_result();
            // With no queue, no selected result, or an unplayable one, A is still consumed, but
            // nothing changes.
            if (play_queue == nullptr || result == nullptr || !result->playable) return KeyOutcome::used;
            play_queue->append(make_queue_item(*result));
            break;
        }
        default:
            return KeyOutcome::left_to_host;
    }
    dirty = true;
    return KeyOutcome::used;
}

PlayerPanel::KeyOutcome PlayerPanel::list_view_key(PanelKey key, const KeyFocus& focused) {
    switch (key) {
        case PanelKey::back:
            return escape_list_view(focused);
        case PanelKey::tab:
            return tab_list_view(focused);
        case PanelKey::activate_row:
            return activate_focused_row(focused);
        case PanelKey::toggle_sidebar:
            if (focused.input) return KeyOutcome::left_to_host;
            toggle_sidebar();
            return KeyOutcome::used;
        case PanelKey::add_to_queue:
            return add_to_queue_key(focused);
        case PanelKey::remove_from_queue:
            if (!focused.queue) return KeyOutcome::next_area;
            remove_queue_selection();
            return KeyOutcome::used;
        default:
            return KeyOutcome::next_area;
    }
}

// Escape's order is: leave the queue page, go up from a container's children, close the sidebar
// from the focused library list. Anything else goes on to the next table.
PlayerPanel::KeyOutcome PlayerPanel::escape_list_view(const KeyFocus& focused) {
    if (view == static_cast<uint8_t>(PanelView::queue)) {
        view = static_cast<uint8_t>(PanelView::main);
        focus_request = true;
    } else if (browse.showing_children) {
        browse.go_back();
        // The library list gets the focus only when the sidebar is open and the panel is not
        // compact.
        if (sidebar_open && !compact) focus(library_list);
    } else if (focused.library && sidebar_open) {
        sidebar_open = false;
        save_sidebar_state(false, browse.provider);
        focus_request = true;
    } else {
        return KeyOutcome::next_area;
    }
    dirty = true;
    return KeyOutcome::used;
}

// Tab cycles providers from the library list. With the sidebar open and not compact, it moves the
// focus to the library list, unless a non-list control holds the focus, which then keeps Tab.
// Otherwise it swaps between the main and queue views.
PlayerPanel::KeyOutcome PlayerPanel::tab_list_view(const KeyFocus& focused) {
    if (focused.library) {
        cycle_browse_provider();
        return KeyOutcome::used;
    }
    if (sidebar_open && !compact) {
        if (!focused.list && focused.control) return KeyOutcome::next_area;
        focus(library_list);
        return KeyOutcome::used;
    }
    // The queue view returns to main; any other view goes to the queue.
    view = view == static_cast<uint8_t>(PanelView::queue) ? static_cast<uint8_t>(PanelView::main)
                                                          : static_cast<uint8_t>(PanelView::queue);
    focus_request = true;
    dirty = true;
    return KeyOutcome::used;
}

PlayerPanel::KeyOutcome PlayerPanel::activate_focused_row(const KeyFocus& focused) {
    // Enter acts on whichever of the three lists has the focus; other focus passes the key on.
    if (focused.library) activate_library_row();
    else if (focused.browse) activate_browse_row();
    else if (focused.queue) play_queue_selection();
    else return KeyOutcome::next_area;
    return KeyOutcome::used;
}

void PlayerPanel::toggle_sidebar() {
    // The new state is saved right away.
    sidebar_open = !sidebar_open;
    save_sidebar_state(sidebar_open, browse.provider);
    if (!sidebar_open) {
        focus_request = true;
    } else {
        // The root is loaded only when the list is empty and nothing is loading, so reopening does
        // not request it twice.
        if (browse.items.empty() && !browse.loading && browse_service != nullptr) browse.open_root(browse_service);
        focus(library_list);
    }
    dirty = true;
}

PlayerPanel::KeyOutcome PlayerPanel::add_to_queue_key(const KeyFocus& focused) {
    if (focused.input) return KeyOutcome::left_to_host;
    // With the library list focused on a container's children, A appends every non-container item
    // in list order. Without a queue it is consumed anyway.
    if (focused.library && browse.showing_children) {
        if (play_queue != nullptr) {
            for (const BrowseItem& item : browse.items) {
                if (!item.is_container) play_queue->append(queue_item_from_browse_item(item));
            }
            dirty = true;
        }
        return KeyOutcome::used;
    }
    // Otherwise A acts only with the browse list focused, or in the main view while it shows
    // children.
    if (!focused.browse && !(view == static_cast<uint8_t>(PanelView::main) && browse.showing_children)) {
        // Neither transport nor volume keys take A.
        return KeyOutcome::left_to_host;
    }
    if (play_queue != nullptr && !browse.items.empty()) {
        // `browse.selection` can be stale, so it is clamped before indexing; the emptiness check
        // above makes the index valid.
        const BrowseItem& item = browse.items[static_cast<size_t>(clamp_index(browse.selection, browse.items.size()))];
        if (!item.is_container) {
            play_queue->append(queue_item_from_browse_item(item));
            dirty = true;
        }
    }
    return KeyOutcome::used;
}

void PlayerPanel::remove_queue_selection() {
    if (play_queue == nullptr || play_queue->upcoming().empty()) return;
    // The selection is clamped before removal and afterwards pulled back onto the last remaining
    // row. Example: with 3 upcoming items and a selection of 2, row 2 is removed and the selection
    // becomes 1. A stale selection of 5 with 3 items removes row 2.
    play_queue->remove(clamp_index(queue_selection, play_queue->upcoming().size()));
    const size_t left = play_queue->upcoming().size();
    if (left == 0) queue_selection = 0;
    else if (queue_selection >= static_cast<int32_t>(left)) queue_selection = static_cast<int32_t>(left) - 1;
    dirty = true;
}

void PlayerPanel::transport_key(PanelKey key) {
    // Every transport key counts as used, even when its action finds nothing to do.
    switch (key) {
        case PanelKey::play_pause:
            play_pause();
            break;
        case PanelKey::next:
            next();
            break;
        case PanelKey::previous:
            previous();
            break;
        case PanelKey::shuffle:
            toggle_shuffle();
            break;
        case PanelKey::repeat:
            cycle_repeat();
            break;
        case PanelKey::quality:
            // Quality applies only to a session; without one, Q is consumed with no change.
            if (session != nullptr) {
                session->cycle_quality();
                dirty = true;
            }
            break;
        case PanelKey::mute:
            toggle_mute();
            break;
        case PanelKey::paste_url:
            paste_url();
            break;
        default:
            break;
    }
}

PlayerPanel::KeyOutcome PlayerPanel::volume_seek_key(PanelKey key) {
    if (key == PanelKey::volume_up || key == PanelKey::volume_down) {
        // `set_volume` clamps the result, so stepping up at 1.0 stays at 1.0, and stepping down
        // near 0 stops at 0.
        set_volume(key == PanelKey::volume_up ? volume + kVolumeStep : volume - kVolumeStep);
        save_master_volume();
        return KeyOutcome::used;
    }
    // Seek keys work only for the Spotify backend; without a bridge they are consumed but do
    // nothing.
    if (!backend_selected()) return KeyOutcome::left_to_host;
    if (spotify->bridge() == nullptr) return KeyOutcome::used;
    const int64_t position = spotify->position_ms();
    int64_t target = 0;
    if (key == PanelKey::seek_back) {
        // Stepping back stops at 0 instead of going negative.
        target = position <= kSeekStepMs ? 0 : position - kSeekStepMs;
    } else {
        target = position + kSeekStepMs;
        const int32_t duration = spotify->playback_snapshot().duration_ms;
        // Forward seeking is capped at the duration only when the duration is known, that is,
        // above 0.
        if (duration > 0 && target > duration) target = duration;
    }
    // Clamped to the `uint32_t` range before the cast.
    spotify->seek(static_cast<uint32_t>(std::clamp<int64_t>(target, 0, UINT32_MAX)));
    return KeyOutcome::used;
}

// ---- actions ----

void PlayerPanel::open_search() {
    if (search_model == nullptr) return;
    switch_to_search_view();
    // Only requests the input focus; the focus moves where that request is read.
    focus_input_request = true;
    dirty = true;
}

void PlayerPanel::close_search() {
    if (search_model == nullptr || view != static_cast<uint8_t>(PanelView::search)) return;
    // Returns to the view `switch_to_search_view` saved on entry.
    view = previous_view;
    search_model->close();
    focus_request = true;
    dirty = true;
}

void PlayerPanel::submit_or_play() {
    if (search_model == nullptr) return;
    // When the results list has the focus, Enter plays the selected row without checking the
    // search state.
    if (is_focused_widget(results_list)) {
        play_selected_result();
        return;
    }
    const SearchState state = search_model->state;
    // An edited query is searched again even while results are showing.
    if (state == SearchState::error || state == SearchState::idle || search_model->query_changed()) {
        search_model->submit();
        dirty = true;
    } else if (state == SearchState::results && !search_model->results.empty()) {
        play_selected_result();
    }
}

void PlayerPanel::play_queue_current() {
    if (play_queue == nullptr) return;
    // When the queue has no current item, nothing starts.
    if (const QueueItem* item = play_queue->current()) {
        const QueueItem copy = *item;  // play_queue_item may change the queue
        play_queue_item(copy);
    }
}

void PlayerPanel::play_pause() {
    if (backend_plays_here()) {
        const SpotifyPlaybackSnapshot snapshot = spotify->playback_snapshot();
        if (snapshot.is_playing) {
            spotify->pause();
        } else if (snapshot.ended) {
            // A restart the bridge refuses shows as a track that stays ended;
            // the panel has no better place to say so.
            if (!snapshot.track_uri.empty()) (void)spotify->play_track(snapshot.track_uri, nullptr);
            else play_queue_current();
        } else if (!snapshot.track_uri.empty()) {
            spotify->resume();
        } else {
            play_queue_current();
        }
        dirty = true;
        return;
    }
    if (session != nullptr) {
        const PlaybackState state = session->state();
        // Playing, paused and refreshing all count as a running item that pause can toggle; any
        // other state starts the queue's current item.
        if (state == PlaybackState::playing || state == PlaybackState::paused || state == PlaybackState::refreshing) {
            session->toggle_pause();
        } else {
            play_queue_current();
        }
    }
    dirty = true;
}

void PlayerPanel::next() {
    if (play_queue == nullptr) return;
    // The old URI is read before `advance()`, so `next_in_listing` can find its place when the
    // queue has nothing next.
    const std::string uri = play_queue->current() != nullptr ? play_queue->current()->uri : std::string();
    if (play_queue->advance()) play_queue_current();
    else next_in_listing(uri);
    dirty = true;
}

void PlayerPanel::previous() {
    if (play_queue == nullptr) return;
    // Taken before stepping back, for the same reason as in `next`.
    const std::string uri = play_queue->current() != nullptr ? play_queue->current()->uri : std::string();
    if (play_queue->previous()) play_queue_current();
    else previous_in_listing(uri);
    dirty = true;
}

void PlayerPanel::cycle_repeat() {
    if (play_queue != nullptr) {
        // Without a queue, R reloads the session item instead and leaves `dirty` unset.
        play_queue->cycle_repeat_mode();
        dirty = true;
    } else if (session != nullptr) {
        session->reload();
    }
}

void PlayerPanel::toggle_shuffle() {
    if (play_queue == nullptr) return;
    play_queue->set_shuffle(!play_queue->shuffle());
    dirty = true;
}

void PlayerPanel::set_volume(float v) {
    // NaN becomes 0, and any other value is kept within 0 to 1. Examples: 1.3 gives 1.0, and -0.2
    // gives 0.
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    volume = v;
    // Zero keeps the stored unmuted level; a positive value also ends the mute.
    if (v > 0) {
        unmuted_volume = v;
        muted = false;
    }
    // The master volume already scales everything the host plays: setting the
    // players too would apply the volume twice. Without a master the players
    // carry it themselves.
    if (host.offers(&KelvaneHostTable::set_media_volume)) {
        host.set_media_volume(v);
    } else {
        if (spotify != nullptr) spotify->set_volume(v);
        if (session != nullptr) session->set_volume(v);
    }
    dirty = true;
}

void PlayerPanel::toggle_mute() {
    // The current level is kept before muting, so the second press restores it.
    if (!muted) {
        unmuted_volume = volume;
        muted = true;
        set_volume(0);
    } else {
        muted = false;
        set_volume(unmuted_volume);
    }
    save_master_volume();
}

void PlayerPanel::save_master_volume() {
    // A muted panel keeps the volume it will come back to: saving 0 would make
    // the next start silent, with nothing that M could restore.
    if (hooks.save_master_volume) hooks.save_master_volume(muted ? unmuted_volume : volume);
}

void PlayerPanel::save_sidebar_state(bool open, ProviderKind kind) {
    if (hooks.save_sidebar_state) hooks.save_sidebar_state(open, provider_kind_name(kind));
}

void PlayerPanel::paste_url() {
    if (session == nullptr) return;
    const std::optional<std::string> clipboard = host.get_clipboard_text();
    if (!clipboard || clipboard->empty()) return;
    const std::string text = trim_ascii_whitespace(*clipboard);
    // The match is case-sensitive and applies after ASCII whitespace is trimmed.
    if (starts_with(text, "http://") || starts_with(text, "https://") || starts_with(text, "www.")) {
        set_active_player(kSessionPlayer);
        session->open_url(text);
        dirty = true;
    } else {
        plugin_logger(host).warn("Clipboard text is not a URL, ignoring");
    }
}

void PlayerPanel::select_browse_provider(ProviderKind kind, bool want_focus) {
    // Choosing the provider already listed, with a non-empty list, only moves the focus.
    if (kind != browse.provider || browse.items.empty()) {
        browse.set_provider(kind);
        queue_selection = 0;
        view = static_cast<uint8_t>(PanelView::main);
        if (browse_service != nullptr) browse.open_root(browse_service);
        if (want_focus) sidebar_open = true;
        save_sidebar_state(sidebar_open, kind);
        dirty = true;
        // Without `want_focus`, the pending focus request stays and no widget is focused.
        if (!want_focus) return;
        focus_request = false;
    }
    if (want_focus) focus(library_list);
}

void PlayerPanel::cycle_browse_provider() {
    size_t at = 0;
    for (size_t i = 0; i < kPanelProviderOrder.size(); ++i) {
        if (kPanelProviderOrder[i] == browse.provider) at = i;
    }
    bool found = false;
    ProviderKind chosen = browse.provider;
    // Tries each following provider with wraparound, the current one last; if none is available,
    // nothing changes.
    for (size_t step = 1; step <= kPanelProviderOrder.size(); ++step) {
        const ProviderKind kind = kPanelProviderOrder[(at + step) % kPanelProviderOrder.size()];
        const bool available = kind == ProviderKind::spotify ? spotify != nullptr : browse_service != nullptr;
        if (available) {
            chosen = kind;
            found = true;
            break;
        }
    }
    if (!found) return;
    // Unlike `select_browse_provider` without focus, this always opens the sidebar and saves it as
    // open.
    if (chosen != browse.provider || browse.items.empty()) {
        browse.set_provider(chosen);
        queue_selection = 0;
        view = static_cast<uint8_t>(PanelView::main);
        if (browse_service != nullptr) browse.open_root(browse_service);
        sidebar_open = true;
        save_sidebar_state(true, chosen);
        dirty = true;
        focus_request = false;
    }
    // The focus goes to the library list even when the provider did not change.
    focus(library_list);
}

void PlayerPanel::connect_spotify() {
    if (spotify == nullptr) return;
    // A second browser login would take another port while the first still
    // waits for the user; the pending one is the one to finish.
    if (spotify->oauth_in_progress()) {
        plugin_logger(host).warn("Spotify OAuth flow already in progress \u2014 check your browser");
        return;
    }
    std::string url;
    std::string error;
    if (spotify->start_oauth(url, error)) host.open_url(url.c_str());
    else plugin_logger(host).errorf("Spotify OAuth failed to start: %s", error.c_str());
}

void PlayerPanel::seek_spotify_fraction(float fraction) {
    if (!backend_selected()) return;
    const int32_t duration = spotify->playback_snapshot().duration_ms;
    // An unknown duration or a missing bridge makes the call a no-op.
    if (duration < 1 || spotify->bridge() == nullptr) return;
    // NaN seeks to the start; other fractions are kept within 0 to 1 before scaling the duration.
    const float v = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    spotify->seek(static_cast<uint32_t>(static_cast<float>(duration) * v));
}

// ---- widget callbacks, one table per part ----

void PlayerPanel::install_widget_callbacks() {
    install_sidebar_callbacks();
    install_search_callbacks();
    install_list_callbacks();
    install_control_callbacks();
    // The canvas is drawn through the static `on_draw`, with the panel passed as the user pointer.
    host.set_draw_callback(media_canvas, &PlayerPanel::on_draw, this);
}

void PlayerPanel::install_sidebar_callbacks() {
    for (size_t i = 0; i < provider_buttons.size(); ++i) {
        const ProviderKind kind = kPanelProviderOrder[i];
        // Each button's `kind` is captured by value from the same index `build_sidebar` used.
        sidebar_callbacks.on_click(provider_buttons[i], [this, kind] { select_browse_provider(kind, true); });
    }
    sidebar_callbacks.on_select(library_list, [this](int32_t index) {
        // Selections caused while `updating` is set are ignored.
        if (updating) return;
        if (browse.showing_children) library_selection = index;
        else browse.selection = index;
    });
    sidebar_callbacks.on_activate(library_list, [this](int32_t) { activate_library_row(); });
}

void PlayerPanel::install_search_callbacks() {
    search_callbacks.on_text(search_input, [this](std::string_view text) {
        // Text edits need a search model and are dropped while `updating` is set.
        if (search_model == nullptr || updating) return;
        switch_to_search_view();
        search_model->set_query(std::string(text));
        dirty = true;
    });
    search_callbacks.on_select(provider_dropdown, [this](int32_t index) {
        if (search_model == nullptr || updating) return;
        // An index outside `dropdown_kinds` is ignored.
        if (index < 0 || index >= static_cast<int32_t>(dropdown_kinds.size())) return;
        switch_to_search_view();
        search_model->set_provider(dropdown_kinds[static_cast<size_t>(index)]);
        dirty = true;
    });
    search_callbacks.on_toggle(live_only_checkbox, [this](bool checked) {
        // The model is toggled only when the box and the model disagree.
        if (search_model == nullptr || updating || checked == search_model->live_only) return;
        switch_to_search_view();
        search_model->toggle_live_only();
        dirty = true;
    });
    search_callbacks.on_toggle(library_checkbox, [this](bool checked) {
        if (search_model == nullptr || updating || checked == search_model->library_only) return;
        switch_to_search_view();
        search_model->toggle_library_only();
        dirty = true;
    });
    search_callbacks.on_click(connect_button, [this] { connect_spotify(); });
    search_callbacks.on_select(results_list, [this](int32_t index) {
        if (search_model == nullptr || updating) return;
        // A click outside the results lands on the nearest row, or on 0 when there are no results.
        search_model->selection = clamp_index(index, search_model->results.size());
    });
    search_callbacks.on_activate(results_list, [this](int32_t) { play_selected_result(); });
}

void PlayerPanel::install_list_callbacks() {
    browse_callbacks.on_select(browse_list, [this](int32_t index) {
        // Kept raw here; `add_to_queue_key` clamps it before use.
        if (!updating) browse.selection = index;
    });
    browse_callbacks.on_activate(browse_list, [this](int32_t) { activate_browse_row(); });
    queue_callbacks.on_select(queue_list, [this](int32_t index) {
        // Kept raw here; `remove_queue_selection` clamps it before use.
        if (!updating) queue_selection = index;
    });
    queue_callbacks.on_activate(queue_list, [this](int32_t) { play_queue_selection(); });
}

void PlayerPanel::install_control_callbacks() {
    control_callbacks.on_click(prev_button, [this] { previous(); });
    control_callbacks.on_click(play_pause_button, [this] { play_pause(); });
    control_callbacks.on_click(next_button, [this] { next(); });
    control_callbacks.on_click(repeat_button, [this] { cycle_repeat(); });
    control_callbacks.on_click(shuffle_button, [this] { toggle_shuffle(); });
    control_callbacks.on_value(seek_slider, [this](float value) {
        // Ignored while `updating` is set, and a no-op unless the Spotify backend is selected.
        if (!updating) seek_spotify_fraction(value);
    });
    control_callbacks.on_value(volume_slider, [this](float value) {
        if (updating) return;
        // The new level is saved after every slider change.
        set_volume(value);
        save_master_volume();
    });
}

}  // namespace kelvane::plugin::rivulo
