// The small actions that keys, buttons and commands share.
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

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace
// ---- actions ----

void PlayerPanel::open_search() {
    // Without a search model there is no search view, so the call changes nothing, not even
    // `dirty`.
    if (search_model == nullptr) return;
    switch_to_search_view();
    // This only asks for the input focus; the focus change itself is made where the request is
    // read.
    focus_input_request = true;
    dirty = true;
}

void PlayerPanel::close_search() {
    // Returns early unless the search view is showing, so a second Escape, or a call from another
    // view, leaves `view` and `previous_view` as they are.
    if (search_model == nullptr || view != PanelView::search) return;
    view = previous_view;
    search_model->close();
    focus_request = true;
    dirty = true;
}

// Enter plays when the results list has the focus. Otherwise the search state decides: an idle
// model, an error, or an edited query is submitted; shown results play the selected row. Any other
// state, such as a search still running, is left alone.
void PlayerPanel::submit_or_play() {
    if (search_model == nullptr) return;
    if (is_focused_widget(results_list)) {
        play_selected_result();
        return;
    }
    const SearchState state = search_model->state;
    // `query_changed()` forces a new submit even while results are shown, so an edited query is
    // searched again instead of playing a row from the old one.
    if (state == SearchState::error || state == SearchState::idle || search_model->query_changed()) {
        search_model->submit();
        dirty = true;
    } else if (state == SearchState::results && !search_model->results.empty()) {
        play_selected_result();
    }
}

void PlayerPanel::play_queue_current() {
    if (play_queue == nullptr) return;
    // When the queue has no current item, `current()` is null and nothing starts.
    if (const QueueItem* item = play_queue->current()) {
        const QueueItem copy = *item;  // play_queue_item may change the queue
        play_queue_item(copy);
    }
}

// When the Spotify backend plays here, its snapshot picks one of four cases. Otherwise a running
// session item is toggled, and anything else starts the queue's current item.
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
            // A stopped track that still has a URI is resumed rather than restarted.
            spotify->resume();
        } else {
            play_queue_current();
        }
        dirty = true;
        return;
    }
    // With neither the backend nor a session, only `dirty` is set.
    if (session != nullptr) {
        if (session_item_runs(session->state())) {
            session->toggle_pause();
        } else {
            play_queue_current();
        }
    }
    dirty = true;
}

// Without a queue, Next does nothing and does not mark the panel dirty.
void PlayerPanel::next() {
    if (play_queue == nullptr) return;
    advance_queue();
    dirty = true;
}

void PlayerPanel::advance_queue() {
    // The URI is read before `advance()`, because afterwards `current_uri()` names the new item.
    // When the queue cannot advance, `next_in_listing` needs the old URI to find its place in the
    // listing.
    const std::string uri = current_uri();
    if (play_queue->advance()) play_queue_current();
    else next_in_listing(uri);
}

void PlayerPanel::previous() {
    if (play_queue == nullptr) return;
    // The URI is taken before stepping back, for the same reason as in `advance_queue`.
    const std::string uri = current_uri();
    if (play_queue->previous()) play_queue_current();
    else previous_in_listing(uri);
    dirty = true;
}

// Without a queue, R reloads the session item instead, and that path does not set `dirty`.
void PlayerPanel::cycle_repeat() {
    if (play_queue != nullptr) {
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

// A volume of zero leaves `unmuted_volume` and `muted` untouched, so unmuting can return to the
// last audible level. Any positive volume also ends a mute.
void PlayerPanel::set_volume(float v) {
    v = clamp_unit(v);
    volume = v;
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

// Example: at volume 0.6, M stores 0.6 and sets 0, which keeps 0.6 because the value is not above
// zero. A second M sets 0.6 again and clears `muted`.
void PlayerPanel::toggle_mute() {
    if (!muted) {
        unmuted_volume = volume;
        muted = true;
        set_volume(0);
    } else {
        muted = false;
        set_volume(unmuted_volume);
    }
    // Saved after both branches; while muted, `save_master_volume` writes the stored level rather
    // than 0.
    save_master_volume();
}

void PlayerPanel::save_master_volume() {
    // A muted panel keeps the volume it will come back to: saving 0 would make
    // the next start silent, with nothing that M could restore.
    if (hooks.save_master_volume) hooks.save_master_volume(muted ? unmuted_volume : volume);
}

void PlayerPanel::save_sidebar_state(bool open, ProviderKind kind) {
    // The provider is saved by its name, the same text `set_sidebar` later matches back to a kind.
    if (hooks.save_sidebar_state) hooks.save_sidebar_state(open, provider_kind_name(kind));
}

void PlayerPanel::paste_url() {
    if (session == nullptr) return;
    const std::optional<std::string> clipboard = host.get_clipboard_text();
    // A missing or empty clipboard returns silently; only non-URL text is logged.
    if (!clipboard || clipboard->empty()) return;
    const std::string text = trim_ascii_whitespace(*clipboard);
    if (starts_with(text, "http://") || starts_with(text, "https://") || starts_with(text, "www.")) {
        // The session player is made active before the URL is opened in it.
        set_active_player(kSessionPlayer);
        session->open_url(text);
        dirty = true;
    } else {
        plugin_logger(host).warn("Clipboard text is not a URL, ignoring");
    }
}

void PlayerPanel::select_browse_provider(ProviderKind kind, bool want_focus) {
    // The root is reloaded only on a change of provider or an empty list; picking the provider
    // already listed just moves the focus, when asked.
    if (kind != browse.provider || browse.items.empty()) {
        browse.set_provider(kind);
        queue_selection = 0;
        view = PanelView::main;
        if (browse_service != nullptr) browse.open_root(browse_service);
        // The sidebar is opened only when focus was wanted, but its state is saved either way.
        if (want_focus) sidebar_open = true;
        save_sidebar_state(sidebar_open, kind);
        dirty = true;
        if (!want_focus) return;
        // Drops any pending focus request, so the library list focused just below keeps the focus.
        focus_request = false;
    }
    if (want_focus) focus(library_list);
}

void PlayerPanel::cycle_browse_provider() {
    // Finds the current provider's index, or 0 if it is not in the order. It then tries each
    // following provider with wraparound, the current one last. Example: with 3 providers and the
    // current one at 2, it tries 0, 1, then 2. Spotify needs the backend; every other provider
    // needs the browse service. If none is available, nothing happens.
    size_t at = 0;
    for (size_t i = 0; i < kPanelProviderOrder.size(); ++i) {
        if (kPanelProviderOrder[i] == browse.provider) at = i;
    }
    for (size_t step = 1; step <= kPanelProviderOrder.size(); ++step) {
        const ProviderKind kind = kPanelProviderOrder[(at + step) % kPanelProviderOrder.size()];
        const bool available = kind == ProviderKind::spotify ? spotify != nullptr : browse_service != nullptr;
        if (available) {
            select_browse_provider(kind, true);
            return;
        }
    }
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
    // On success the host opens the login URL; on failure the backend's error text goes to the
    // log.
    if (spotify->start_oauth(url, error)) host.open_url(url.c_str());
    else plugin_logger(host).errorf("Spotify OAuth failed to start: %s", error.c_str());
}

// Maps the fraction onto the track length: 0.25 of a 200000 ms track seeks to 50000 ms. An unknown
// duration (below 1) or a missing bridge makes the call a no-op.
void PlayerPanel::seek_spotify_fraction(float fraction) {
    if (!backend_selected()) return;
    const int32_t duration = spotify->playback_snapshot().duration_ms;
    if (duration < 1 || spotify->bridge() == nullptr) return;
    const float v = clamp_unit(fraction);
    spotify->seek(static_cast<uint32_t>(static_cast<float>(duration) * v));
}

}  // namespace kelvane::plugin::rivulo
