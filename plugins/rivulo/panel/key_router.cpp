/*
 * Routes one key press through the panel's areas in a fixed order and reports whether any of them
 * used it. handle reads the focus once into a KeyFocus and asks the search area's every-view keys
 * first. While the search view is shown and a search model exists, the search area decides
 * everything. Otherwise the list-view map below is tried, and only a next_area outcome lets the
 * key go on to the transport and then to volume and seeking. The list-view helpers return
 * left_to_host to end the chain without using the key, and set shared_.dirty or focus_request on
 * the views they change.
 */
#include "rivulo/panel/key_router.h"

#include <optional>

#include "plugin_support/panel/key_map.h"

namespace kelvane::plugin::rivulo {

namespace {

// Escape and Enter also match with further modifiers held (kExtraModsToo). A press that matches no
// entry here makes list_view_key return next_area.
const KeyMap<PanelKey> kListViewKeys = {
    {{keys::kEscape, 0, kExtraModsToo}, PanelKey::back},
    {{keys::kTab}, PanelKey::tab},
    {{keys::kEnter, 0, kExtraModsToo}, PanelKey::activate_row},
    {{keys::kB}, PanelKey::toggle_sidebar},
    {{keys::kA}, PanelKey::add_to_queue},
    {{keys::kD}, PanelKey::remove_from_queue},
};

}  // namespace

bool KeyRouter::handle(const KeyPress& press) {
    const KeyFocus focused = key_focus();
    if (search_.any_view_key(press, focused) == KeyOutcome::used) return true;
    if (shared_.view == PanelView::search && shared_.services.search_model != nullptr) {
        // In the search view the search area has the last word: next_area and left_to_host both
        // give false here, so list, transport and volume keys never run there.
        return search_.search_view_key(press, focused) == KeyOutcome::used;
    }
    const KeyOutcome outcome = list_view_key(press, focused);
    // used gives true and left_to_host gives false; only next_area falls through to the transport.
    if (outcome != KeyOutcome::next_area) return outcome == KeyOutcome::used;
    // Transport, volume and seeking leave every key to the search input while it has the focus.
    if (focused.input) return false;
    if (transport_.transport_key(press)) return true;
    // A focused list or control keeps the volume and seeking keys away, so the press goes back to
    // the host for that widget.
    if (focused.list || focused.control) return false;
    return transport_.volume_seek_key(press) == KeyOutcome::used;
}

KeyFocus KeyRouter::key_focus() const {
    KeyFocus f;
    f.input = search_.input_focused();
    f.library = sidebar_.library_focused();
    f.browse = shared_.is_focused(lists_.browse_list());
    f.results = search_.results_focused();
    f.queue = shared_.is_focused(lists_.queue_list());
    // list folds the four list flags into one, so later checks need a single test.
    f.list = f.library || f.browse || f.results || f.queue;
    f.control = search_.control_focused() || transport_.control_focused() || sidebar_.control_focused();
    return f;
}

KeyOutcome KeyRouter::list_view_key(const KeyPress& press, const KeyFocus& focused) {
    const std::optional<PanelKey> key = kListViewKeys.find(press);
    if (!key) return KeyOutcome::next_area;
    switch (*key) {
        case PanelKey::back:
            return escape_list_view(focused);
        case PanelKey::tab:
            return tab_list_view(focused);
        case PanelKey::activate_row:
            return activate_focused_row(focused);
        case PanelKey::toggle_sidebar:
            // While the search input has the focus, B goes back to the host untouched instead of
            // toggling the sidebar.
            if (focused.input) return KeyOutcome::left_to_host;
            sidebar_.toggle();
            return KeyOutcome::used;
        case PanelKey::add_to_queue:
            return add_to_queue_key(focused);
        case PanelKey::remove_from_queue:
            // D outside the queue list is not used here; it passes on to the later areas.
            if (!focused.queue) return KeyOutcome::next_area;
            lists_.remove_queue_selection();
            return KeyOutcome::used;
        default:
            return KeyOutcome::next_area;
    }
}

// Escape undoes the innermost state first. It leaves the queue view, or else steps out of an open
// playlist and refocuses the library when the sidebar shows, or else closes the sidebar when its
// library has the focus. With none of these, the key passes on.
KeyOutcome KeyRouter::escape_list_view(const KeyFocus& focused) {
    BrowseModel& browse = shared_.browse;
    if (shared_.view == PanelView::queue) {
        shared_.view = PanelView::main;
        shared_.focus_request = true;
    } else if (browse.showing_children) {
        browse.go_back();
        if (shared_.sidebar_shown()) sidebar_.focus_library();
    } else if (focused.library && shared_.sidebar_open) {
        sidebar_.close();
    } else {
        return KeyOutcome::next_area;
    }
    shared_.dirty = true;
    return KeyOutcome::used;
}

// Tab on the library cycles the browse provider. With the sidebar shown, Tab from elsewhere moves
// the focus to the library, except from a control outside the lists, which passes the key on. With
// no sidebar, Tab flips between the main and queue views.
KeyOutcome KeyRouter::tab_list_view(const KeyFocus& focused) {
    if (focused.library) {
        sidebar_.cycle_browse_provider();
        return KeyOutcome::used;
    }
    if (shared_.sidebar_shown()) {
        if (!focused.list && focused.control) return KeyOutcome::next_area;
        sidebar_.focus_library();
        return KeyOutcome::used;
    }
    shared_.view = shared_.view == PanelView::queue ? PanelView::main : PanelView::queue;
    shared_.focus_request = true;
    shared_.dirty = true;
    return KeyOutcome::used;
}

// Enter acts on the first focused list in the order library, browse, queue; any other focus passes
// the key on.
KeyOutcome KeyRouter::activate_focused_row(const KeyFocus& focused) {
    if (focused.library) sidebar_.activate_library_row();
    else if (focused.browse) lists_.activate_browse_row();
    else if (focused.queue) lists_.play_queue_selection();
    else return KeyOutcome::next_area;
    return KeyOutcome::used;
}

KeyOutcome KeyRouter::add_to_queue_key(const KeyFocus& focused) {
    // A while typing stays text for the host. On the library with a playlist open, A queues that
    // playlist. Otherwise it queues the browse selection when the browse list has the focus or the
    // main view shows an open playlist.
    if (focused.input) return KeyOutcome::left_to_host;
    const bool playlist_open = shared_.browse.showing_children;
    if (focused.library && playlist_open) {
        sidebar_.queue_open_playlist();
        return KeyOutcome::used;
    }
    if (!focused.browse && !(shared_.view == PanelView::main && playlist_open)) {
        // Neither transport nor volume keys take A.
        return KeyOutcome::left_to_host;
    }
    lists_.queue_browse_selection();
    return KeyOutcome::used;
}

}  // namespace kelvane::plugin::rivulo
