// The frame update, following the played item to its end, starting items on
// the right player, the now-playing record, the media canvas and the host
// images behind list rows.
#include <algorithm>

#include "plugin_support/gl_state_guard.h"
#include "rivulo/artwork/artwork_cache.h"
#include "rivulo/artwork/artwork_loader.h"
#include "rivulo/panel/player_panel.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/session/playback_session.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

namespace {

// Fraction of the canvas's shorter side given to the centred artwork square; on a 400×300 canvas
// the side is 216, drawn at (92, 42).
constexpr float kArtworkShare = 0.72f;

// Background colour chosen by the now-playing source label; any label not listed gets the last
// colour.
uint32_t source_colour(const std::string& source) {
    if (source == "Spotify") return 0x1A3A2AFFu;
    if (source == "YouTube") return 0x3A1A1AFFu;
    if (source == "Twitch") return 0x2A1A3AFFu;
    if (source == "SoundCloud") return 0x3A2A1AFFu;
    return 0x2A2A3AFFu;
}

// What the backend is playing, as the panel shows it.
NowPlaying spotify_now_playing(const SpotifyPlaybackSnapshot& snapshot) {
    // Backend snapshots never show as live and always carry the TRACK badge; artwork counts as
    // present whenever the art url is non-empty.
    NowPlaying np;
    np.source_label = "Spotify";
    np.title = snapshot.track_name;
    np.subtitle = snapshot.artist;
    np.artwork_url = snapshot.art_url;
    np.page_uri = snapshot.track_uri;
    np.has_artwork = !snapshot.art_url.empty();
    np.position_s = snapshot.position_ms / kMsPerSecond;
    np.duration_s = snapshot.duration_ms / kMsPerSecond;
    np.is_live = false;
    np.badge = "TRACK";
    return np;
}

}  // namespace

void PlayerPanel::update(double) {
    // Once closed, or while the host or its table is missing, each frame does nothing.
    if (closed || host.raw() == nullptr || host.table() == nullptr) return;
    // Setting closed here makes this teardown run only once.
    if (!panel.open_on_host()) {
        panel.closed_by_host();
        closed = true;
        // The host frees nothing of ours: handlers left behind would call into
        // a panel its owner is about to destroy.
        unregister_callbacks();
        release_gl();
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    const bool has_size = host.get_panel_size(panel_id, &width, &height).has_value();
    // Compact only when the size query succeeded and the width lies in 1..kCompactWidth-1; a
    // failed query or a zero width counts as wide.
    const bool now_compact = has_size && width >= 1 && width < kCompactWidth;
    if (now_compact != compact) {
        compact = now_compact;
        // When the sidebar is not shown and the library list holds focus, focus is asked for
        // again.
        if (!sidebar_shown() && is_focused_widget(library_list)) focus_request = true;
        dirty = true;
    }
    refresh();
}

std::string PlayerPanel::current_uri() const {
    return play_queue != nullptr && play_queue->current() != nullptr ? play_queue->current()->uri : std::string();
}

bool PlayerPanel::session_running() const {
    return session != nullptr && session_item_runs(session->state());
}

bool PlayerPanel::backend_playing() const {
    return spotify != nullptr && spotify->playback_snapshot().is_playing;
}

void PlayerPanel::follow_playback() {
    if (play_queue == nullptr || !play_queue->has_current()) return;
    // Which flag counts as running depends on the active player; any other player value counts as
    // not running.
    const bool running = active_player == kBackendPlayer   ? backend_playing()
                         : active_player == kSessionPlayer ? session_running()
                                                           : false;

    // For kStartWindowFrames frames after an item starts, only the first running frame is watched
    // for: it closes the window early and marks the item as seen playing. Ends are not checked
    // inside the window.
    if (start_window > 0) {
        --start_window;
        if (running) {
            start_window = 0;
            seen_playing = true;
        }
        return;
    }

    bool over = false;
    // For the backend, its ended flag alone ends the item; otherwise seen_playing just mirrors
    // whether it runs.
    if (backend_selected()) {
        if (spotify->playback_snapshot().ended) over = true;
        else seen_playing = running;
    } else if (active_player == kSessionPlayer && session != nullptr) {
        // Only the end of the media, or a failure nothing will retry, ends the
        // item: a user's stop, a pending retry or a reopen (a pasted address,
        // a quality change) passes through other states and keeps it.
        const PlaybackState s = session->state();
        const bool final_error = s == PlaybackState::error && !session->retry_pending();
        // The session must have been seen running first, so an end or final error before any
        // playback does not advance the queue.
        if (seen_playing && (session->stopped_at_end() || final_error)) {
            over = true;
        } else if (running) {
            seen_playing = true;
        } else if (s == PlaybackState::idle || s == PlaybackState::stopped) {
            seen_playing = false;
        }
    } else {
        // With no known player active, nothing ever ends the item.
        seen_playing = false;
    }
    if (!over) return;

    // Cleared before advancing so the next item starts unobserved.
    seen_playing = false;
    advance_queue();
}

void PlayerPanel::play_queue_item(const QueueItem& item) {
    // Records this panel as the one that last started playback.
    last_playing->panel_id = panel_id;
    // Spotify items go to the backend only when one exists; without it they, like every other
    // kind, open in the session.
    if (item.kind == ProviderKind::spotify && spotify != nullptr) {
        set_active_player(kBackendPlayer);
        // A track the bridge refuses simply does not start (the start window
        // runs out with nothing playing); the panel has no line to report it on.
        (void)spotify->play_track(item.uri, nullptr);
    } else if (session != nullptr) {
        set_active_player(kSessionPlayer);
        // Display metadata is set before the url is opened.
        session->set_display_metadata(provider_kind_name(item.kind), item.title, item.subtitle, item.artwork_url, "",
                                      item.uri);
        session->open_url(item.uri);
    }
    // Arms the start window that follow_playback counts down.
    seen_playing = false;
    start_window = kStartWindowFrames;
    dirty = true;
}

void PlayerPanel::set_active_player(uint8_t player) {
    // Choosing the player already active is a no-op, so its playback is not stopped; otherwise the
    // previous player is stopped first.
    if (player == active_player) return;
    if (active_player == kSessionPlayer && session != nullptr) session->stop();
    else if (backend_selected()) spotify->stop();
    active_player = player;
}

NowPlaying PlayerPanel::now_playing() const {
    // Precedence: backend playback belonging to this panel, then a session that is neither idle
    // nor stopped, then the current queue item, else an empty record.
    if (backend_plays_here() && spotify->is_active()) {
        return spotify_now_playing(spotify->playback_snapshot());
    }
    if (session != nullptr && session->state() != PlaybackState::idle && session->state() != PlaybackState::stopped) {
        return session->now_playing();
    }
    NowPlaying np;
    if (play_queue != nullptr && play_queue->current() != nullptr) {
        const QueueItem& item = *play_queue->current();
        np.source_label = provider_kind_name(item.kind);
        np.title = item.title;
        np.subtitle = item.subtitle;
        np.artwork_url = item.artwork_url;
        np.has_artwork = !item.artwork_url.empty();
        np.page_uri = item.uri;
        // The queue item supplies no position, so position_s keeps its default.
        np.duration_s = item.duration_ms / kMsPerSecond;
        np.is_live = item.is_live;
        np.badge = item.is_live ? "LIVE" : "";
    }
    return np;
}

void PlayerPanel::draw_media(const CanvasInfo& info) {
    // Which player the panel shows follows what actually runs: a running
    // session takes it; the backend only while its own playback runs (its
    // active flag stays set after a track, long after the session took over).
    if (session_running()) active_player = kSessionPlayer;
    else if (started_last_item() && backend_playing()) active_player = kBackendPlayer;

    // Without GL nothing is drawn, though the active player has already been updated above.
    if (!renderer.gl_available()) return;
    GlStateGuard guard;
    const bool video_ready = renderer.ensure_video_surface();
    const int32_t width = info.width;
    const int32_t height = info.height;
    if (width < 1 || height < 1) return;

    // A video frame with pixels fills the whole canvas and replaces background and artwork.
    if (session != nullptr && video_ready) {
        const VideoFrame* frame = session->video_frame();
        if (frame != nullptr && !frame->pixels.empty()) {
            renderer.draw_video_frame(*frame, session->video_frame_counter(), width, height);
            return;
        }
    }

    const NowPlaying np = now_playing();
    renderer.fill_rect(0, 0, static_cast<float>(width), static_cast<float>(height), source_colour(np.source_label),
                       width, height);
    if (np.artwork_url.empty() || artwork_cache == nullptr) return;
    // Absent artwork is marked pending only when the loader accepts the request, so a refused
    // request is tried again on a later frame; pending or failed artwork leaves just the
    // background.
    switch (artwork_cache->state_of(np.artwork_url)) {
        case ArtworkState::absent:
            if (artwork_loader != nullptr && artwork_loader->request(np.artwork_url)) {
                artwork_cache->mark_pending(np.artwork_url);
            }
            break;
        case ArtworkState::loaded:
            if (const ArtworkImage* image = artwork_cache->find_image(np.artwork_url)) {
                renderer.ensure_texture(np.artwork_url, image->pixels.data(), image->width, image->height);
                const float w = static_cast<float>(width);
                const float h = static_cast<float>(height);
                const float side = std::min(w, h) * kArtworkShare;
                renderer.draw_texture(np.artwork_url, (w - side) * 0.5f, (h - side) * 0.5f, side, side, width, height);
            }
            break;
        case ArtworkState::pending:
        case ArtworkState::failed:
            break;
    }
}

uint32_t PlayerPanel::row_image(const std::string& url) {
    // Returns 0 (no image) when the url is empty or the host cannot create images.
    if (url.empty() || host.raw() == nullptr || !host.offers(&KelvaneHostTable::create_image)) return 0;
    auto known = row_images.find(url);
    // Cached ids are returned as they are, including 0 stored for failed urls, so those are never
    // looked up again.
    if (known != row_images.end()) return known->second;
    if (artwork_cache == nullptr) return 0;
    switch (artwork_cache->state_of(url)) {
        case ArtworkState::absent:
            if (artwork_loader != nullptr && artwork_loader->request(url)) artwork_cache->mark_pending(url);
            // Absent and pending urls return 0 without caching, so later calls look again.
            return 0;
        case ArtworkState::failed:
            row_images[url] = 0;
            return 0;
        case ArtworkState::loaded: {
            const ArtworkImage* image = artwork_cache->find_image(url);
            // A loaded state without an image gives 0 and is not cached.
            if (image == nullptr) return 0;
            // The host image is created once per url and its id kept in row_images.
            const uint32_t id = host.create_image(image->pixels.data(), image->width, image->height);
            row_images[url] = id;
            return id;
        }
        case ArtworkState::pending:
            return 0;
    }
    return 0;
}

}  // namespace kelvane::plugin::rivulo
