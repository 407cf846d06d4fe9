#pragma once
// Which player runs a panel's item and how the shared queue moves on: starts
// items on the playback session or the music-streaming backend, follows the
// item it started to its end, continues through the open playlist when the
// queue runs out, and keeps the panel's volume and mute. No widgets: the
// transport bar, the lists, the search and the media area call it.
#include <cstdint>
#include <string>

#include "rivulo/panel/last_playing_panel.h"
#include "rivulo/panel/panel_shared.h"
#include "rivulo/playback/play_queue.h"

namespace kelvane::plugin::rivulo {

class PanelPlayback {
public:
    static constexpr int32_t kStartWindowFrames = 180;
    // Which player runs the panel's item (current_player()).
    static constexpr uint8_t kNoPlayer = 0;
    static constexpr uint8_t kSessionPlayer = 1;  // the playback session
    static constexpr uint8_t kBackendPlayer = 2;  // the music-streaming backend

    // The volume starts at the host's media volume when it has one.
    explicit PanelPlayback(PanelShared& shared);
    PanelPlayback(const PanelPlayback&) = delete;
    PanelPlayback& operator=(const PanelPlayback&) = delete;

    // ---- starting items ----
    void play_queue_item(const QueueItem& item);
    // `item` plays at once, as the queue's current item when there is a queue.
    void play_now(const QueueItem& item);
    // False when the queue has no current item.
    bool play_queue_current();
    // The current item, else the first upcoming one made current; false when
    // the queue holds neither.
    bool play_queue_current_or_next();
    // A link on its own (the clipboard's) plays in the session and is what
    // the panel shows at once: its address, then its own outcome, never the
    // texts of the item played before it. Neither its end nor its failure
    // moves the queue on, and the queue's item it took the player from waits
    // at the front of the queue.
    void open_link(const std::string& url);
    void set_active_player(uint8_t player);
    // The panel shows what actually runs: a running session, else the
    // backend while its own playback runs.
    void follow_running_player();

    // ---- transport ----
    // The transport says why when it has nothing to act on (a notification).
    void play_pause();
    void next();
    void previous();
    void cycle_repeat();
    void toggle_shuffle();
    void cycle_quality();
    void paste_url();
    // The backend's position as a fraction of its track, or a step either way.
    void seek_fraction(float fraction);
    void seek_step(bool forward);

    // ---- volume ----
    void set_volume(float volume);
    void toggle_mute();
    void save_master_volume() const;

    // ---- following the item to its end, and the open playlist ----
    void follow_playback();
    // False when the open playlist has nothing on that side of `uri`.
    bool next_in_listing(const std::string& uri);
    bool previous_in_listing(const std::string& uri);

    // The queue's item that Play/Pause would start now: none while it would
    // pause or resume what plays, or has nothing to start.
    const QueueItem* play_pause_starts() const;
    // The queue played to its end here: its last item ended in this panel's
    // session and nothing came after it. Why nothing plays, and what plays
    // it again; none otherwise.
    std::optional<std::string> queue_end_words() const;
    // A drag of the seek slider: the backend's track moves; anything else
    // plays on, and the person is told once why.
    void seek_slider_moved(float fraction);

    // ---- what the view and the media area read ----
    NowPlaying now_playing() const;
    // What the queue page and rivulo.queue_status name first: the item a
    // player runs (or pauses), the queue's current item that failed, or the
    // one Play/Pause plays while nothing runs.
    QueueHead queue_head() const;
    void fill_view_inputs(PlayerViewInputs& in) const;
    bool session_running() const;
    // The backend is the panel's player (whoever started its item).
    bool backend_selected() const { return active_player == kBackendPlayer && shared.services.spotify != nullptr; }
    uint8_t current_player() const { return active_player; }
    bool has_seen_playing() const { return seen_playing; }
    float current_volume() const { return volume; }
    // The volume to keep for later: while muted, the one unmuting brings back.
    float volume_to_keep() const { return muted ? unmuted_volume : volume; }
    bool is_muted() const { return muted; }

private:
    // The next item of the queue, else of the open playlist; false when neither has one.
    bool advance_queue();
    bool step_in_listing(const std::string& uri, bool forward);
    // A control with nothing to act on says so where the person looks.
    void nothing_to(const char* what, const std::string& why) const;
    // The current item's address; empty without one.
    std::string current_uri() const;
    // The queue's current item is what this panel's player was given: the
    // backend's track started here, or the session's address.
    bool plays_queue_current() const;
    bool backend_playing() const;
    // The session plays the item: it runs, and not only a retry of it.
    bool session_plays_item() const;
    // The backend is the panel's player and plays the item this panel started.
    bool backend_plays_here() const { return backend_selected() && started_last_item(); }
    // This panel started the item that plays (the backend's, when it plays one).
    bool started_last_item() const { return last_playing->panel_id == shared.panel_id(); }

    PanelShared& shared;
    LastPlayingPanel own_last_playing;  // used when the hooks bring none
    LastPlayingPanel* last_playing;     // never null
    uint8_t active_player = kNoPlayer;
    bool seen_playing = false;
    // A link opened on its own has the player until a queue item is played
    // here again: what the player does is not the queue's item's doing.
    bool link_plays = false;
    int32_t start_window = 0;  // frames left in which a just-started item may begin playing
    bool told_seek_needs_backend = false;
    float volume = 1.0f;
    bool muted = false;
    float unmuted_volume = 1.0f;
};

QueueItem queue_item_from_browse_item(const BrowseItem& item);

}  // namespace kelvane::plugin::rivulo
