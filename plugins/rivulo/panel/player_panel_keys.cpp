// The panel's keys: which widget has the focus, and what each area does with a key.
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

// ---- focus facts ----

bool PlayerPanel::is_focused_widget(WidgetHandle widget) const {
    if (widget == 0) return false;
    return host.is_widget_focused(panel_id, widget).value_or(0) != 0;
}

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
    if (widget != 0) host.focus_widget(panel_id, widget);
}

void PlayerPanel::switch_to_search_view() {
    if (view != PanelView::search) {
        previous_view = view;
        view = PanelView::search;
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
constexpr bool kExtraModsToo = true;  // the key also works with further modifiers held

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

const KeyMap<PanelKey> kListViewKeys = {
    {{keys::kEscape, 0, kExtraModsToo}, PanelKey::back},
    {{keys::kTab}, PanelKey::tab},
    {{keys::kEnter, 0, kExtraModsToo}, PanelKey::activate_row},
    {{keys::kB}, PanelKey::toggle_sidebar},
    {{keys::kA}, PanelKey::add_to_queue},
    {{keys::kD}, PanelKey::remove_from_queue},
};

const KeyMap<PanelKey> kTransportKeys = {
    {{keys::kSpace}, PanelKey::play_pause}, {{keys::kN}, PanelKey::next},      {{keys::kP}, PanelKey::previous},
    {{keys::kS}, PanelKey::shuffle},        {{keys::kR}, PanelKey::repeat},    {{keys::kQ}, PanelKey::quality},
    {{keys::kM}, PanelKey::mute},           {{keys::kV}, PanelKey::paste_url},
};

const KeyMap<PanelKey> kVolumeSeekKeys = {
    {{keys::kUp}, PanelKey::volume_up},
    {{keys::kDown}, PanelKey::volume_down},
    {{keys::kLeft}, PanelKey::seek_back},
    {{keys::kRight}, PanelKey::seek_forward},
};

}  // namespace

int32_t PlayerPanel::handle_key(int32_t key, int32_t action, int32_t mods) {
    if (closed || (action != keys::kPress && action != keys::kRepeat)) return 0;
    const KeyPress press{key, 0, action, mods};
    const KeyFocus focused = key_focus();
    if (const std::optional<PanelKey> k = kAnyViewKeys.find(press)) {
        if (any_view_key(*k, focused) == KeyOutcome::used) return 1;
    }
    if (view == PanelView::search && search_model != nullptr) {
        const std::optional<PanelKey> k = kSearchViewKeys.find(press);
        return k && search_view_key(*k, focused) == KeyOutcome::used ? 1 : 0;
    }
    if (const std::optional<PanelKey> k = kListViewKeys.find(press)) {
        const KeyOutcome outcome = list_view_key(*k, focused);
        if (outcome != KeyOutcome::next_area) return outcome == KeyOutcome::used ? 1 : 0;
    }
    // Transport, volume and seeking leave every key to the search input while it has the focus.
    if (focused.input) return 0;
    if (const std::optional<PanelKey> k = kTransportKeys.find(press)) {
        transport_key(*k);
        return 1;
    }
    if (focused.list || focused.control) return 0;
    const std::optional<PanelKey> k = kVolumeSeekKeys.find(press);
    return k && volume_seek_key(*k) == KeyOutcome::used ? 1 : 0;
}

PlayerPanel::KeyFocus PlayerPanel::key_focus() const {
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
            if (focused.input) return KeyOutcome::next_area;
            open_search();
            return KeyOutcome::used;
        case PanelKey::open_search:
            open_search();
            return KeyOutcome::used;
        case PanelKey::submit_from_input:
            if (!focused.input || search_model == nullptr) return KeyOutcome::next_area;
            switch_to_search_view();
            dirty = true;
            submit_or_play();
            return KeyOutcome::used;
        default:
            return KeyOutcome::next_area;
    }
}

PlayerPanel::KeyOutcome PlayerPanel::search_view_key(PanelKey key, const KeyFocus& focused) {
    switch (key) {
        case PanelKey::close_search:
            close_search();
            return KeyOutcome::used;
        case PanelKey::cycle_provider:
            search_model->cycle_provider();
            break;
        case PanelKey::library_only:
            if (search_model->provider != ProviderKind::spotify) return KeyOutcome::left_to_host;
            search_model->toggle_library_only();
            break;
        case PanelKey::live_only:
            if (focused.input) return KeyOutcome::left_to_host;
            search_model->toggle_live_only();
            break;
        case PanelKey::submit_or_play:
            submit_or_play();
            return KeyOutcome::used;
        case PanelKey::add_result: {
            if (focused.input) return KeyOutcome::left_to_host;
            const SearchResult* result = search_model->selected_result();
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

PlayerPanel::KeyOutcome PlayerPanel::escape_list_view(const KeyFocus& focused) {
    if (view == PanelView::queue) {
        view = PanelView::main;
        focus_request = true;
    } else if (browse.showing_children) {
        browse.go_back();
        if (sidebar_shown()) focus(library_list);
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

PlayerPanel::KeyOutcome PlayerPanel::tab_list_view(const KeyFocus& focused) {
    if (focused.library) {
        cycle_browse_provider();
        return KeyOutcome::used;
    }
    if (sidebar_shown()) {
        if (!focused.list && focused.control) return KeyOutcome::next_area;
        focus(library_list);
        return KeyOutcome::used;
    }
    view = view == PanelView::queue ? PanelView::main : PanelView::queue;
    focus_request = true;
    dirty = true;
    return KeyOutcome::used;
}

PlayerPanel::KeyOutcome PlayerPanel::activate_focused_row(const KeyFocus& focused) {
    if (focused.library) activate_library_row();
    else if (focused.browse) activate_browse_row();
    else if (focused.queue) play_queue_selection();
    else return KeyOutcome::next_area;
    return KeyOutcome::used;
}

void PlayerPanel::toggle_sidebar() {
    sidebar_open = !sidebar_open;
    save_sidebar_state(sidebar_open, browse.provider);
    if (!sidebar_open) {
        focus_request = true;
    } else {
        if (browse.items.empty() && !browse.loading && browse_service != nullptr) browse.open_root(browse_service);
        focus(library_list);
    }
    dirty = true;
}

PlayerPanel::KeyOutcome PlayerPanel::add_to_queue_key(const KeyFocus& focused) {
    if (focused.input) return KeyOutcome::left_to_host;
    if (focused.library && browse.showing_children) {
        if (play_queue != nullptr) {
            for (const BrowseItem& item : browse.items) {
                if (!item.is_container) play_queue->append(queue_item_from_browse_item(item));
            }
            dirty = true;
        }
        return KeyOutcome::used;
    }
    if (!focused.browse && !(view == PanelView::main && browse.showing_children)) {
        // Neither transport nor volume keys take A.
        return KeyOutcome::left_to_host;
    }
    if (play_queue != nullptr && !browse.items.empty()) {
        const BrowseItem& item = browse.items[static_cast<size_t>(clamp_row(browse.selection, browse.items.size()))];
        if (!item.is_container) {
            play_queue->append(queue_item_from_browse_item(item));
            dirty = true;
        }
    }
    return KeyOutcome::used;
}

void PlayerPanel::remove_queue_selection() {
    if (play_queue == nullptr || play_queue->upcoming().empty()) return;
    play_queue->remove(clamp_row(queue_selection, play_queue->upcoming().size()));
    const size_t left = play_queue->upcoming().size();
    if (left == 0) queue_selection = 0;
    else if (queue_selection >= static_cast<int32_t>(left)) queue_selection = static_cast<int32_t>(left) - 1;
    dirty = true;
}

void PlayerPanel::transport_key(PanelKey key) {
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
        set_volume(key == PanelKey::volume_up ? volume + kVolumeStep : volume - kVolumeStep);
        save_master_volume();
        return KeyOutcome::used;
    }
    if (!backend_selected()) return KeyOutcome::left_to_host;
    if (spotify->bridge() == nullptr) return KeyOutcome::used;
    const int64_t position = spotify->position_ms();
    int64_t target = 0;
    if (key == PanelKey::seek_back) {
        target = position <= kSeekStepMs ? 0 : position - kSeekStepMs;
    } else {
        target = position + kSeekStepMs;
        const int32_t duration = spotify->playback_snapshot().duration_ms;
        if (duration > 0 && target > duration) target = duration;
    }
    spotify->seek(static_cast<uint32_t>(std::clamp<int64_t>(target, 0, UINT32_MAX)));
    return KeyOutcome::used;
}

}  // namespace kelvane::plugin::rivulo
