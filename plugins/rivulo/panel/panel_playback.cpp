// Starting items on the right player, the transport, the volume, following
// the played item to its end and continuing through the open playlist.
#include "rivulo/panel/panel_playback.h"

#include <algorithm>
#include <optional>

#include "rivulo/model/plugin_log.h"
#include "rivulo/panel/player_view.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/session/idle_reason.h"
#include "rivulo/session/playback_session.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

namespace {

// The seek keys' step in milliseconds: each press moves five seconds.
constexpr int64_t kSeekStepMs = 5000;
constexpr const char* kEmptyQueue = "the queue is empty";
constexpr const char* kHowToAdd = "search and play a result, or open a link with rivulo.open_url_clipboard";

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// What the backend is playing, as the panel shows it.
NowPlaying spotify_now_playing(const SpotifyPlaybackSnapshot& snapshot) {
    // The backend reports no live items here: is_live is always false and the badge always TRACK;
    // has_artwork follows whether an art URL came.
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

// What the session does with the item it was given, in a state that is
// neither idle, stopped nor error.
QueueHead::Kind session_head_kind(const PlaybackSession& session) {
    // ready and opening both show as opening. Any state not listed falls to playing, so callers
    // must rule out idle, stopped and error first, as queue_head does.
    switch (session.state()) {
        case PlaybackState::resolving:
            return QueueHead::Kind::resolving;
        case PlaybackState::ready:
        case PlaybackState::opening:
            return QueueHead::Kind::opening;
        case PlaybackState::paused:
            return QueueHead::Kind::paused;
        case PlaybackState::refreshing:
            // A refresh under a stream keeps it playing; one after a failure is a retry.
            switch (session.state_before_refresh()) {
                case PlaybackState::playing:
                    return QueueHead::Kind::playing;
                case PlaybackState::paused:
                    return QueueHead::Kind::paused;
                default:
                    return QueueHead::Kind::retrying;
            }
        default:
            return QueueHead::Kind::playing;
    }
}

}  // namespace

// The browse item's id becomes the URI, and the queue item's own id is left 0.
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

PanelPlayback::PanelPlayback(PanelShared& panel_shared)
    : shared(panel_shared),
      last_playing(shared.hooks.last_playing != nullptr ? shared.hooks.last_playing : &own_last_playing) {
    // The host's media volume, when it reports one, sets the starting volume after clamp_unit;
    // otherwise the member's initial value stays.
    if (std::optional<float> v = shared.host().get_media_volume()) volume = clamp_unit(*v, 1.0f);
}

// ---- starting items ----

void PanelPlayback::play_queue_item(const QueueItem& item) {
    const PanelServices& s = shared.services;
    // Recorded before starting, so started_last_item holds for this panel from here on.
    last_playing->panel_id = shared.panel_id();
    // Backend items go to the backend when it exists. Every other item, or a backend item without
    // a backend, opens in the session. With neither player nothing starts, yet the start window
    // below still opens.
    if (item.kind == ProviderKind::spotify && s.spotify != nullptr) {
        // set_active_player stops the other player before this one starts.
        set_active_player(kBackendPlayer);
        // A track the bridge refuses simply does not start (the start window
        // runs out with nothing playing); the panel has no line to report it on.
        (void)s.spotify->play_track(item.uri, nullptr);
    } else if (s.session != nullptr) {
        set_active_player(kSessionPlayer);
        s.session->set_display_metadata(provider_kind_name(item.kind), item.title, item.subtitle, item.artwork_url, "",
                                        item.uri);
        s.session->open_url(item.uri);
    }
    // These resets hand follow_playback a fresh item: for up to kStartWindowFrames calls it only
    // waits for the item to run, judging no end.
    link_plays = false;
    seen_playing = false;
    start_window = kStartWindowFrames;
    shared.dirty = true;
}

void PanelPlayback::play_now(const QueueItem& item) {
    PlayQueue* queue = shared.services.play_queue;
    // Without a queue the item plays directly and nothing records it.
    if (queue == nullptr) {
        play_queue_item(item);
        return;
    }
    // A queue holding anything gets the item in front and jumps to it. An empty queue takes it by
    // append and advance, which makes it current.
    if (queue->has_current() || !queue->upcoming().empty()) {
        queue->insert(0, item);
        queue->jump_to(0);
    } else {
        queue->append(item);
        queue->advance();
    }
    play_queue_current();
}

bool PanelPlayback::play_queue_current() {
    if (shared.services.play_queue == nullptr) return false;
    const QueueItem* item = shared.services.play_queue->current();
    if (item == nullptr) return false;
    const QueueItem copy = *item;  // play_queue_item may change the queue
    play_queue_item(copy);
    return true;
}

bool PanelPlayback::play_queue_current_or_next() {
    PlayQueue* queue = shared.services.play_queue;
    if (queue == nullptr) return false;
    // With no current item, the first upcoming one becomes current before it plays; a queue with
    // neither gives false.
    if (!queue->has_current() && !queue->upcoming().empty()) (void)queue->advance();
    return play_queue_current();
}

void PanelPlayback::open_link(const std::string& url) {
    PlaybackSession* session = shared.services.session;
    if (session == nullptr) return;
    // The item was left before its end: passed over when the link ends, it
    // would count as heard. It waits for Play/Pause or Next instead.
    if (plays_queue_current()) shared.services.play_queue->put_back_current();
    set_active_player(kSessionPlayer);
    session->clear_display_metadata();
    session->open_url(url);
    // The link's end or failure is no queue item's end.
    link_plays = true;
    seen_playing = false;
    // No start window is needed: follow_playback returns early while link_plays is set.
    start_window = 0;
    shared.dirty = true;
}

void PanelPlayback::set_active_player(uint8_t player) {
    // Choosing the active player again stops nothing; a switch always stops the previous player
    // first.
    if (player == active_player) return;
    if (active_player == kSessionPlayer && shared.services.session != nullptr) shared.services.session->stop();
    else if (backend_selected()) shared.services.spotify->stop();
    active_player = player;
}

// Called at each canvas draw. The session wins when both run; with neither running, active_player
// keeps its last value.
void PanelPlayback::follow_running_player() {
    // The backend's active flag stays set after a track, long after the
    // session took over: only its own running playback counts.
    if (session_running()) active_player = kSessionPlayer;
    else if (started_last_item() && backend_playing()) active_player = kBackendPlayer;
}

// ---- transport ----

void PanelPlayback::play_pause() {
    const PanelServices& s = shared.services;
    // When the backend plays for this panel: a playing track pauses, an ended one restarts by its
    // URI, a paused one resumes, and with no track the queue starts.
    if (backend_plays_here()) {
        const SpotifyPlaybackSnapshot snapshot = s.spotify->playback_snapshot();
        if (snapshot.is_playing) {
            s.spotify->pause();
        } else if (snapshot.ended) {
            // A restart the bridge refuses shows as a track that stays ended;
            // the panel has no better place to say so.
            if (!snapshot.track_uri.empty()) (void)s.spotify->play_track(snapshot.track_uri, nullptr);
            else play_queue_current_or_next();
        } else if (!snapshot.track_uri.empty()) {
            s.spotify->resume();
        } else {
            play_queue_current_or_next();
        }
        shared.dirty = true;
        return;
    }
    if (s.session != nullptr) {
        // A running session item toggles pause. Otherwise the queue's current or next item starts,
        // and only when that fails is a reason told, the queue-end words first.
        if (session_item_runs(s.session->state())) {
            if (!s.session->toggle_pause()) nothing_to("pause or resume", nothing_playing_reason(*s.session));
        } else if (!play_queue_current_or_next()) {
            if (const std::optional<std::string> ended = queue_end_words()) {
                nothing_to("play", *ended + ": " + kHowToAdd + " to play more");
            } else {
                // From idle, the empty-queue notice only says how to add; in any other state the
                // session's reason for not playing is added.
                nothing_to("play", s.session->state() == PlaybackState::idle
                                       ? std::string(kEmptyQueue) + ": " + kHowToAdd
                                       : std::string(kEmptyQueue) + ", and " + nothing_playing_reason(*s.session));
            }
        }
    }
    shared.dirty = true;
}

void PanelPlayback::next() {
    const PlayQueue* queue = shared.services.play_queue;
    if (queue == nullptr) return;
    // Read before advancing, so the notice can tell an empty queue from one at its last item.
    const bool empty = !queue->has_current() && queue->upcoming().empty();
    if (!advance_queue()) {
        nothing_to("play next", empty ? std::string(kEmptyQueue) + ": " + kHowToAdd
                                      : std::string("that was the last item in the queue"));
    }
    shared.dirty = true;
}

// Needs a non-null play queue; next and follow_playback check it first. The URI is taken before
// advance moves on, so the open playlist can continue from where the queue stood when the queue
// has nothing next.
bool PanelPlayback::advance_queue() {
    const std::string uri = current_uri();
    if (shared.services.play_queue->advance()) return play_queue_current();
    return next_in_listing(uri);
}

void PanelPlayback::previous() {
    PlayQueue* queue = shared.services.play_queue;
    if (queue == nullptr) return;
    // History counts too, since Prev can step back into it.
    const bool empty = !queue->has_current() && queue->upcoming().empty() && queue->history().empty();
    const std::string uri = current_uri();
    // The queue's own previous item wins; only without one does the open playlist supply the item
    // before the current one.
    const bool played = queue->previous() ? play_queue_current() : previous_in_listing(uri);
    if (!played) {
        nothing_to("play before this", empty ? std::string(kEmptyQueue) + ": " + kHowToAdd
                                             : std::string("nothing was played before this item"));
    }
    shared.dirty = true;
}

void PanelPlayback::nothing_to(const char* what, const std::string& why) const {
    // Every notice reads "Nothing to <what>: <why>" at info level.
    plugin_notifier(shared.host()).tell(std::string("Nothing to ") + what + ": " + why, NoticeLevel::info);
}

void PanelPlayback::cycle_repeat() {
    // With a queue, repeat cycles its mode; without one, the key reloads the session instead.
    if (shared.services.play_queue != nullptr) {
        shared.services.play_queue->cycle_repeat_mode();
        shared.dirty = true;
    } else if (shared.services.session != nullptr) {
        shared.services.session->reload();
    }
}

void PanelPlayback::toggle_shuffle() {
    PlayQueue* queue = shared.services.play_queue;
    if (queue == nullptr) return;
    queue->set_shuffle(!queue->shuffle());
    shared.dirty = true;
}

void PanelPlayback::cycle_quality() {
    if (shared.services.session == nullptr) return;
    shared.services.session->cycle_quality();
    shared.dirty = true;
}

void PanelPlayback::paste_url() {
    PlaybackSession* session = shared.services.session;
    if (session == nullptr) return;
    const std::optional<std::string> clipboard = shared.host().get_clipboard_text();
    if (!clipboard || clipboard->empty()) return;
    const std::string text = trim_ascii_whitespace(*clipboard);
    if (starts_with(text, "http://") || starts_with(text, "https://") || starts_with(text, "www.")) {
        open_link(text);
    } else {
        plugin_logger(shared.host()).warn("Clipboard text is not a URL, ignoring");
    }
}

void PanelPlayback::seek_fraction(float fraction) {
    if (!backend_selected()) return;
    SpotifyBackend& spotify = *shared.services.spotify;
    const int32_t duration = spotify.playback_snapshot().duration_ms;
    if (duration < 1 || spotify.bridge() == nullptr) return;
    const float v = clamp_unit(fraction);
    // For example, 0.25 of a 200000 ms track seeks to 50000 ms. The fraction is clamped first, and
    // a track of no duration or a missing bridge returns earlier.
    spotify.seek(static_cast<uint32_t>(static_cast<float>(duration) * v));
}

void PanelPlayback::seek_slider_moved(float fraction) {
    if (backend_selected()) {
        seek_fraction(fraction);
        return;
    }
    // The slider follows the position of anything that plays, but only the
    // backend can be moved: once is enough to say so.
    if (told_seek_needs_backend) return;
    // The flag is never cleared, so the notice comes at most once per panel.
    told_seek_needs_backend = true;
    plugin_notifier(shared.host())
        .tell(
            "Seeking works only for Spotify tracks: a link or video plays on from where it is, and the seek "
            "slider only shows its position",
            NoticeLevel::info);
}

// The queue item Play/Pause would start now, matching play_queue_current_or_next. It is none while
// the backend plays here or a session item runs, else the current item or the first upcoming one.
const QueueItem* PanelPlayback::play_pause_starts() const {
    const PanelServices& s = shared.services;
    const PlayQueue* queue = s.play_queue;
    if (queue == nullptr || backend_plays_here() || s.session == nullptr) return nullptr;
    if (session_item_runs(s.session->state())) return nullptr;
    if (queue->current() != nullptr) return queue->current();
    return queue->upcoming().empty() ? nullptr : &queue->upcoming().front();
}

std::optional<std::string> PanelPlayback::queue_end_words() const {
    const PanelServices& s = shared.services;
    const PlayQueue* queue = s.play_queue;
    // Words only when the session, not a link, stopped at the end of the queue's last item.
    // Nothing may be current or upcoming, and the history's front entry must be the URL the
    // session played.
    if (queue == nullptr || s.session == nullptr || link_plays || active_player != kSessionPlayer) return std::nullopt;
    if (!s.session->stopped_at_end() || queue->current() != nullptr || !queue->upcoming().empty()) return std::nullopt;
    if (queue->history().empty() || queue->history().front().uri != s.session->url()) return std::nullopt;
    return "the queue played to its end (Prev plays its last item, " + queue->history().front().title + ", again)";
}

void PanelPlayback::seek_step(bool forward) {
    if (!backend_selected()) return;
    SpotifyBackend& spotify = *shared.services.spotify;
    if (spotify.bridge() == nullptr) return;
    const int64_t position = spotify.position_ms();
    int64_t target = 0;
    if (!forward) {
        // Backwards never goes below 0: from 3000 ms the target is 0, from 12000 ms it is 7000.
        target = position <= kSeekStepMs ? 0 : position - kSeekStepMs;
    } else {
        target = position + kSeekStepMs;
        const int32_t duration = spotify.playback_snapshot().duration_ms;
        // Forwards stops at a known duration: 198000 + 5000 on a 200000 ms track gives 200000.
        if (duration > 0 && target > duration) target = duration;
    }
    // The clamp keeps the target inside the uint32_t range seek takes.
    spotify.seek(static_cast<uint32_t>(std::clamp<int64_t>(target, 0, UINT32_MAX)));
}

// ---- volume ----

void PanelPlayback::set_volume(float v) {
    v = clamp_unit(v);
    volume = v;
    // Only a non-zero volume becomes the one unmute returns to and clears mute; setting 0 leaves
    // muted as it was.
    if (v > 0) {
        unmuted_volume = v;
        muted = false;
    }
    // The master volume already scales everything the host plays: setting the
    // players too would apply the volume twice. Without a master the players
    // carry it themselves.
    if (shared.host().offers(&KelvaneHostTable::set_media_volume)) {
        shared.host().set_media_volume(v);
    } else {
        if (shared.services.spotify != nullptr) shared.services.spotify->set_volume(v);
        if (shared.services.session != nullptr) shared.services.session->set_volume(v);
    }
    shared.dirty = true;
}

void PanelPlayback::toggle_mute() {
    // Muting stores the current volume first, since set_volume(0) does not record it; unmuting
    // sets it back. Either way the result is saved.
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

void PanelPlayback::save_master_volume() const {
    // A muted panel keeps the volume it will come back to: saving 0 would make
    // the next start silent, with nothing that M could restore.
    if (shared.hooks.save_master_volume) shared.hooks.save_master_volume(muted ? unmuted_volume : volume);
}

// ---- following ----

std::string PanelPlayback::current_uri() const {
    const PlayQueue* queue = shared.services.play_queue;
    // Empty without a queue or a current item; step_in_listing then finds nothing to step from.
    return queue != nullptr && queue->current() != nullptr ? queue->current()->uri : std::string();
}

bool PanelPlayback::plays_queue_current() const {
    const PlayQueue* queue = shared.services.play_queue;
    if (link_plays || queue == nullptr || queue->current() == nullptr) return false;
    // For the backend, having started the last item counts as playing the current one; for the
    // session, its URL must equal the current item's.
    if (backend_selected()) return started_last_item();
    return shared.services.session != nullptr && shared.services.session->url() == queue->current()->uri;
}

bool PanelPlayback::session_plays_item() const {
    // A retry's refresh runs no stream: an item only ever tried again has not
    // been heard, and its last failure leaves it waiting in the queue.
    const PlaybackSession* session = shared.services.session;
    return session_running() &&
           !(session->state() == PlaybackState::refreshing && session->state_before_refresh() == PlaybackState::error);
}

bool PanelPlayback::session_running() const {
    return shared.services.session != nullptr && session_item_runs(shared.services.session->state());
}

bool PanelPlayback::backend_playing() const {
    return shared.services.spotify != nullptr && shared.services.spotify->playback_snapshot().is_playing;
}

void PanelPlayback::follow_playback() {
    const PanelServices& s = shared.services;
    // Nothing is followed without a current queue item, or while a link plays.
    if (s.play_queue == nullptr || !s.play_queue->has_current() || link_plays) return;
    // running asks only the active player; with none active it is false.
    const bool running = active_player == kBackendPlayer   ? backend_playing()
                         : active_player == kSessionPlayer ? session_plays_item()
                                                           : false;

    // While the window lasts no end is judged. Once the item runs, the window closes early and it
    // counts as seen.
    if (start_window > 0) {
        --start_window;
        if (running) {
            start_window = 0;
            seen_playing = true;
        }
        return;
    }

    bool over = false;
    if (backend_selected()) {
        // For the backend an ended snapshot ends the item even if it was never seen running;
        // otherwise seen_playing simply tracks whether it runs.
        if (s.spotify->playback_snapshot().ended) over = true;
        else seen_playing = running;
    } else if (active_player == kSessionPlayer && s.session != nullptr) {
        // Only the end of the media, or a failure nothing will retry, ends the
        // item: a user's stop, a pending retry or a reopen (a pasted address,
        // a quality change) passes through other states and keeps it.
        const PlaybackState state = s.session->state();
        const bool final_error = state == PlaybackState::error && !s.session->retry_pending();
        // The session's end counts only after this item was seen running, so stopping before it
        // ever ran does not advance the queue.
        if (seen_playing && (s.session->stopped_at_end() || final_error)) {
            over = true;
        } else if (running) {
            seen_playing = true;
        } else if (state == PlaybackState::idle || state == PlaybackState::stopped) {
            // Idle or stopped clears seen_playing, so a later stop-at-end without a new run cannot
            // end the item.
            seen_playing = false;
        }
    } else {
        seen_playing = false;
    }
    if (!over) return;

    // Cleared before advancing, so it stays clear even when advance_queue finds nothing next.
    seen_playing = false;
    advance_queue();
}

bool PanelPlayback::next_in_listing(const std::string& uri) {
    return step_in_listing(uri, true);
}

bool PanelPlayback::previous_in_listing(const std::string& uri) {
    return step_in_listing(uri, false);
}

// From the item of `given_uri` (else the current one) in the open playlist to
// the nearest playable item on one side, which then plays from the queue.
bool PanelPlayback::step_in_listing(const std::string& given_uri, bool forward) {
    BrowseModel& browse = shared.browse;
    PlayQueue* queue = shared.services.play_queue;
    const std::vector<BrowseItem>& items = browse.items;
    // Only an open playlist of at least two items can be stepped through.
    if (!browse.showing_children || queue == nullptr || items.size() < 2) return false;
    const std::string uri = given_uri.empty() ? current_uri() : given_uri;
    if (uri.empty()) return false;
    // Only an item with a neighbour on that side is looked for.
    for (size_t k = 0; k + 1 < items.size(); ++k) {
        // Forward tests rows 0 to n-2 and backward rows 1 to n-1, so a matched row always has a
        // neighbour on that side. For example, with 5 items backward tests rows 1 to 4.
        const size_t i = forward ? k : k + 1;
        if (items[i].id != uri || items[i].is_container) continue;
        // Containers are skipped toward the far end. The first playable row is appended, made
        // current and selected in the browse list. Only the first playable row matching the URI is
        // tried; with only containers beyond it, the step gives false.
        for (size_t j = i; forward ? j + 1 < items.size() : j > 0;) {
            j = forward ? j + 1 : j - 1;
            if (items[j].is_container) continue;
            queue->append(queue_item_from_browse_item(items[j]));
            queue->advance();
            browse.selection = static_cast<int32_t>(j);
            return play_queue_current();
        }
        return false;
    }
    return false;
}

// ---- what the view reads ----

NowPlaying PanelPlayback::now_playing() const {
    const PanelServices& s = shared.services;
    // Three sources in turn: the backend's snapshot when it plays here and is active, then the
    // session while it is neither idle nor stopped, then the queue's current item. The queue's
    // item gives no position, and with none of them an empty NowPlaying comes back.
    if (backend_plays_here() && s.spotify->is_active()) {
        return spotify_now_playing(s.spotify->playback_snapshot());
    }
    if (s.session != nullptr && s.session->state() != PlaybackState::idle &&
        s.session->state() != PlaybackState::stopped) {
        return s.session->now_playing();
    }
    NowPlaying np;
    if (s.play_queue != nullptr && s.play_queue->current() != nullptr) {
        const QueueItem& item = *s.play_queue->current();
        np.source_label = provider_kind_name(item.kind);
        np.title = item.title;
        np.subtitle = item.subtitle;
        np.artwork_url = item.artwork_url;
        np.has_artwork = !item.artwork_url.empty();
        np.page_uri = item.uri;
        np.duration_s = item.duration_ms / kMsPerSecond;
        np.is_live = item.is_live;
        // Only live queue items get a badge.
        np.badge = item.is_live ? "LIVE" : "";
    }
    return np;
}

QueueHead PanelPlayback::queue_head() const {
    const PanelServices& s = shared.services;
    const QueueItem* current = s.play_queue != nullptr ? s.play_queue->current() : nullptr;
    if (backend_plays_here() && s.spotify->is_active()) {
        const SpotifyPlaybackSnapshot snapshot = s.spotify->playback_snapshot();
        // A backend track that ended or has no name falls through to the queue's waiting item.
        if (!snapshot.track_name.empty() && !snapshot.ended) {
            return {snapshot.is_playing ? QueueHead::Kind::playing : QueueHead::Kind::paused, snapshot.track_name, "",
                    std::nullopt};
        }
    } else if (s.session != nullptr) {
        const PlaybackState state = s.session->state();
        if (state == PlaybackState::error) {
            // A link's failure is no queue item's: the queue's item waits as before.
            if (current != nullptr && !link_plays && s.session->url() == current->uri) {
                // Until its tries are over it is not left: the next one is said.
                const std::optional<ComingRetry> retry = s.session->coming_retry();
                return {retry ? QueueHead::Kind::retrying : QueueHead::Kind::failed, current->title,
                        s.session->last_error().message, retry};
            }
        } else if (state != PlaybackState::idle && state != PlaybackState::stopped) {
            const QueueHead::Kind kind = session_head_kind(*s.session);
            // Only the retrying kind carries the error message and the coming retry.
            if (kind == QueueHead::Kind::retrying) {
                return {kind, now_playing().title, s.session->last_error().message, s.session->coming_retry()};
            }
            return {kind, now_playing().title, "", std::nullopt};
        }
    }
    if (current != nullptr) return {QueueHead::Kind::waiting, current->title, "", std::nullopt};
    return {};
}

// Backend fields are filled only under backend_selected or backend_plays_here, and session fields
// only with has_session, so the view must read them under those flags.
void PanelPlayback::fill_view_inputs(PlayerViewInputs& in) const {
    const PanelServices& s = shared.services;
    in.muted = muted;
    in.volume = volume;
    in.has_backend = s.spotify != nullptr;
    in.backend_connected = s.spotify != nullptr && s.spotify->is_connected();
    in.backend_selected = backend_selected();
    in.backend_plays_here = backend_plays_here();
    if (in.backend_selected) in.backend = s.spotify->playback_snapshot();
    if (in.backend_plays_here) in.backend_active = s.spotify->is_active();
    if (s.session != nullptr) {
        in.has_session = true;
        in.session_state = s.session->state();
        in.session_retry_coming = s.session->retry_pending();
        in.session_live = s.session->is_live();
        in.session_error = s.session->last_error().message;
        in.quality = quality_policy_name(s.session->quality_policy());
        in.session_position_s = s.session->position();
        in.session_duration_s = s.session->duration();
        in.session_early_end = s.session->early_end();
    }
    in.now_playing = now_playing();
    in.queue_head = queue_head();
    in.queue = s.play_queue;
}

}  // namespace kelvane::plugin::rivulo
