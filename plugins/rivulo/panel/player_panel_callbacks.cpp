// The panel's handlers and its widgets' callbacks, one table per part.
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

// ---- host callbacks ----

void PlayerPanel::on_focus(bool focused) {
    // Only gaining the focus reports an interaction; losing it still marks the panel dirty.
    if (focused && interaction_callback) interaction_callback();
    dirty = true;
}

void PlayerPanel::on_context_reset() {
    // The renderer is told to forget its GL objects, and `gl_released` is cleared so a later
    // `release_gl` runs again.
    renderer.forget_gl_objects();
    gl_released = false;
    dirty = true;
}

// ---- widget callbacks, one table per part ----

void PlayerPanel::install_widget_callbacks() {
    install_sidebar_callbacks();
    install_search_callbacks();
    install_list_callbacks();
    install_control_callbacks();
    // The media canvas draw handler is kept in the control table.
    control_callbacks.on_draw(media_canvas, [this](const CanvasInfo& info) { draw_media(info); });
}

void PlayerPanel::install_sidebar_callbacks() {
    for (size_t i = 0; i < provider_buttons.size(); ++i) {
        const ProviderKind kind = kPanelProviderOrder[i];
        // `kind` is captured by value, so each button keeps the provider at its own index.
        sidebar_callbacks.on_click(provider_buttons[i], [this, kind] { select_browse_provider(kind, true); });
    }
    sidebar_callbacks.on_select(library_list, [this](int32_t index) {
        // The writer is told of every selection before the `updating` check, including selections
        // that refresh()'s own writes cause.
        writer.shows_list_selection(library_list, index);
        if (updating) return;
        // The library list shows either the provider root or a container's children; the index is
        // stored in whichever matches.
        if (browse.showing_children) library_selection = index;
        else browse.selection = index;
    });
    sidebar_callbacks.on_activate(library_list, [this](int32_t) { activate_library_row(); });
}

void PlayerPanel::install_search_callbacks() {
    search_callbacks.on_text(search_input, [this](std::string_view text) {
        if (!takes_search_edits()) return;
        switch_to_search_view();
        search_model->set_query(std::string(text));
        dirty = true;
    });
    search_callbacks.on_select(provider_dropdown, [this](int32_t index) {
        if (!takes_search_edits()) return;
        // A dropdown index outside `dropdown_kinds` is ignored.
        if (index < 0 || index >= static_cast<int32_t>(dropdown_kinds.size())) return;
        switch_to_search_view();
        search_model->set_provider(dropdown_kinds[static_cast<size_t>(index)]);
        dirty = true;
    });
    search_callbacks.on_toggle(live_only_checkbox, [this](bool checked) {
        // The model is toggled only when the box disagrees with it, so an event that echoes the
        // current value cannot flip the filter back.
        if (!takes_search_edits() || checked == search_model->live_only) return;
        switch_to_search_view();
        search_model->toggle_live_only();
        dirty = true;
    });
    search_callbacks.on_toggle(library_checkbox, [this](bool checked) {
        if (!takes_search_edits() || checked == search_model->library_only) return;
        switch_to_search_view();
        search_model->toggle_library_only();
        dirty = true;
    });
    // The same action the connect command uses, including its guard against a second login.
    search_callbacks.on_click(connect_button, [this] { connect_spotify(); });
    search_callbacks.on_select(results_list, [this](int32_t index) {
        // As with the other lists, the writer records the selection before edits are filtered.
        writer.shows_list_selection(results_list, index);
        if (!takes_search_edits()) return;
        search_model->selection = clamp_row(index, search_model->results.size());
    });
    search_callbacks.on_activate(results_list, [this](int32_t) { play_selected_result(); });
}

void PlayerPanel::install_list_callbacks() {
    browse_callbacks.on_select(browse_list, [this](int32_t index) {
        writer.shows_list_selection(browse_list, index);
        if (!updating) browse.selection = index;
    });
    browse_callbacks.on_activate(browse_list, [this](int32_t) { activate_browse_row(); });
    queue_callbacks.on_select(queue_list, [this](int32_t index) {
        writer.shows_list_selection(queue_list, index);
        // The queue row is stored as given; `remove_queue_selection` clamps it when it is used.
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
        // Seeking acts only when the Spotify backend is selected; see `seek_spotify_fraction`.
        if (!updating) seek_spotify_fraction(value);
    });
    control_callbacks.on_value(volume_slider, [this](float value) {
        if (updating) return;
        // Each change is saved at once, the same as the volume keys do.
        set_volume(value);
        save_master_volume();
    });
}

}  // namespace kelvane::plugin::rivulo
