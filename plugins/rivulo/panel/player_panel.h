#pragma once
// The controller of one docked rivulo panel: builds its widget tree out of
// host widgets, answers its keys and widget events, refreshes the widgets
// once per frame, starts items on the playback session or the
// music-streaming backend, moves the shared queue on when an item ends and
// draws the media canvas with its own quad renderer.
//
// Host thread only. The panel makes its host panel and destroys it with
// itself (unless the host closed it). The widgets are written only by
// refresh(), inside one update of the host panel; user actions set `dirty`
// instead, and while refresh() runs the widget callbacks ignore what its own
// writes cause. The panel borrows everything but its browse model and
// renderer; before it is destroyed its owner calls unregister_callbacks() and
// release_gl() (update() does both once it sees the host closed the panel).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"
#include "plugin_support/panel/callback_table.h"
#include "plugin_support/panel/host_panel.h"
#include "plugin_support/panel/widget_writer.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/panel/last_playing_panel.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/panel/panel_renderer.h"
#include "rivulo/panel/player_view.h"
#include "rivulo/playback/play_queue.h"
#include "rivulo/search/browse_completion.h"
#include "rivulo/search/browse_model.h"
#include "rivulo/session/playback_state.h"

namespace kelvane::plugin::rivulo {

class ArtworkCache;
class ArtworkLoader;
class BrowseService;
class PlaybackSession;
class SearchModel;
class SpotifyBackend;

// What the plug-in object hands every panel besides the services: whether its
// GL loader succeeded, the two configuration writes of the panel (the
// plug-in's configuration code owns the section's text; an empty write does
// nothing) and the plug-in's record of which panel started the item that
// plays (null: the panel keeps one of its own).
struct PanelHooks {
    bool gl_loaded = false;
    std::function<void(float volume)> save_master_volume;
    std::function<void(bool sidebar_open, const std::string& browse_provider)> save_sidebar_state;
    LastPlayingPanel* last_playing = nullptr;
};

QueueItem queue_item_from_browse_item(const BrowseItem& item);

class PlayerPanel {
public:
    static constexpr int32_t kStartWindowFrames = 180;
    static constexpr int32_t kCompactWidth = 620;
    // Which player runs the panel's item (current_player()).
    static constexpr uint8_t kNoPlayer = 0;
    static constexpr uint8_t kSessionPlayer = 1;  // the playback session
    static constexpr uint8_t kBackendPlayer = 2;  // the music-streaming backend
    // The keys' volume step and the backend's seek step.
    static constexpr float kVolumeStep = 0.05f;
    static constexpr int64_t kSeekStepMs = 5000;

    // Makes the host panel and builds its widget tree at once (nothing without
    // a host or when the host refuses the panel: it then counts as closed and
    // released).
    PlayerPanel(KelvaneHost* host, PlaybackSession* session, SearchModel* search_model, ArtworkCache* artwork_cache,
                ArtworkLoader* artwork_loader, PlayQueue* play_queue, SpotifyBackend* spotify,
                BrowseService* browse_service, PanelHooks hooks = {});
    ~PlayerPanel() = default;
    PlayerPanel(const PlayerPanel&) = delete;
    PlayerPanel& operator=(const PlayerPanel&) = delete;

    // ---- lifecycle (the plug-in object) ----
    void register_callbacks();
    void unregister_callbacks();
    void release_gl();
    void set_sidebar(bool open, const std::string& provider_name);
    uint64_t browse_session_id() const { return browse.session_id; }
    void set_interaction_callback(std::function<void()> callback) { interaction_callback = std::move(callback); }

    // ---- per frame ----
    void update(double dt_s);
    void follow_playback();
    void refresh();
    void mark_dirty() { dirty = true; }
    void on_browse_completion(const BrowseCompletion& completion);

    // ---- actions (keys, buttons, commands) ----
    int32_t handle_key(int32_t key, int32_t action, int32_t mods);
    enum class PanelKey : uint8_t;  // what a bound key does (player_panel_keys.cpp)
    void open_search();
    void close_search();
    void submit_or_play();
    void play_pause();
    void next();
    void previous();
    void cycle_repeat();
    void toggle_shuffle();
    void set_volume(float volume);
    void toggle_mute();
    void paste_url();
    void select_browse_provider(ProviderKind kind, bool focus);
    void cycle_browse_provider();
    void connect_spotify();
    void seek_spotify_fraction(float fraction);

    // ---- lists ----
    void activate_library_row();
    void activate_browse_row();
    void play_selected_result();
    void play_queue_selection();
    void next_in_listing(const std::string& uri);
    void previous_in_listing(const std::string& uri);

    // ---- playback and media ----
    void play_queue_item(const QueueItem& item);
    void set_active_player(uint8_t player);
    NowPlaying now_playing() const;
    void draw_media(const CanvasInfo& info);
    uint32_t row_image(const std::string& url);

    // ---- state the plug-in object and the tests read ----
    bool created() const { return panel.created(); }
    int32_t id() const { return panel_id; }
    bool is_closed() const { return closed; }
    bool is_gl_released() const { return gl_released; }
    bool is_dirty() const { return dirty; }
    bool is_compact() const { return compact; }
    bool is_sidebar_open() const { return sidebar_open; }
    bool is_muted() const { return muted; }
    float current_volume() const { return volume; }
    uint8_t current_player() const { return active_player; }
    PanelView current_view() const { return view; }
    int32_t current_queue_selection() const { return queue_selection; }
    int32_t frames_left_to_start() const { return start_window; }
    bool has_seen_playing() const { return seen_playing; }
    const BrowseModel& browse_model() const { return browse; }
    BrowseModel& browse_model() { return browse; }
    const PanelRenderer& panel_renderer() const { return renderer; }
    size_t row_image_count() const { return row_images.size(); }
    WidgetHandle media_canvas_handle() const { return media_canvas; }

private:
    void on_focus(bool focused);
    void on_context_reset();

    void build_ui();
    void build_sidebar();
    WidgetHandle build_search_bar();
    WidgetHandle build_pages();
    WidgetHandle build_player_controls();
    WidgetHandle add(WidgetHandle parent, WidgetHandle child);
    WidgetHandle make_list(WidgetHandle parent);
    void install_widget_callbacks();
    void install_sidebar_callbacks();
    void install_search_callbacks();
    void install_list_callbacks();
    void install_control_callbacks();

    // ---- keys, one handler per area (player_panel_keys.cpp) ----
    // What a handler did with a key: used it, left it to the host, or left it
    // to the areas after its own.
    enum class KeyOutcome : uint8_t { used, left_to_host, next_area };
    // Which widget has the focus, read once per key.
    struct KeyFocus {
        bool input = false;
        bool library = false;
        bool browse = false;
        bool results = false;
        bool queue = false;
        bool list = false;     // any of the four lists
        bool control = false;  // a button, slider, dropdown or checkbox
    };
    KeyFocus key_focus() const;
    KeyOutcome any_view_key(PanelKey key, const KeyFocus& focused);
    KeyOutcome search_view_key(PanelKey key, const KeyFocus& focused);
    KeyOutcome list_view_key(PanelKey key, const KeyFocus& focused);
    KeyOutcome escape_list_view(const KeyFocus& focused);
    KeyOutcome tab_list_view(const KeyFocus& focused);
    KeyOutcome activate_focused_row(const KeyFocus& focused);
    void toggle_sidebar();
    KeyOutcome add_to_queue_key(const KeyFocus& focused);
    void remove_queue_selection();
    void transport_key(PanelKey key);
    KeyOutcome volume_seek_key(PanelKey key);

    // ---- the refresh: gather, view, render (player_panel_refresh.cpp) ----
    PlayerViewInputs gather_view_inputs(bool lists_due) const;
    void prepare_row_images();
    void adopt_list_selections(const PlayerListsView& lists);
    void render_lists(const PlayerListsView& lists);
    void render_pages(const PlayerView& shown);
    void render_search_bar(const PlayerView& shown);
    void render_now_playing(const PlayerView& shown);
    void apply_focus_requests();

    void step_in_listing(const std::string& uri, bool forward);
    // The next item of the queue, else of the open playlist.
    void advance_queue();
    bool sidebar_shown() const { return sidebar_open && !compact; }
    // A search widget's change is the user's (not the refresh's own write) and there is a search to change.
    bool takes_search_edits() const { return search_model != nullptr && !updating; }
    // The current item's address; empty without one.
    std::string current_uri() const;
    bool is_focused_widget(WidgetHandle widget) const;
    bool other_control_focused() const;
    void focus(WidgetHandle widget);
    void switch_to_search_view();
    void play_now(const QueueItem& item);
    void play_queue_current();
    bool session_running() const;
    bool backend_playing() const;
    // The backend is the panel's player (whoever started its item).
    bool backend_selected() const { return active_player == kBackendPlayer && spotify != nullptr; }
    // The backend is the panel's player and plays the item this panel started.
    bool backend_plays_here() const { return backend_selected() && started_last_item(); }
    // This panel started the item that plays (the backend's, when it plays one).
    bool started_last_item() const { return last_playing->panel_id == panel_id; }
    void save_master_volume();
    void save_sidebar_state(bool open, ProviderKind kind);
    void destroy_row_images();
    void drop_unshown_row_images(const std::vector<std::string>& shown);

    HostApi host;
    // The widgets' callbacks, one table per part; they go after the host panel.
    CallbackTable sidebar_callbacks{host, plugin_logger(host)};
    CallbackTable search_callbacks{host, plugin_logger(host)};
    CallbackTable browse_callbacks{host, plugin_logger(host)};
    CallbackTable queue_callbacks{host, plugin_logger(host)};
    CallbackTable control_callbacks{host, plugin_logger(host)};
    // The host panel, destroyed before the tables above. Its own table holds
    // the panel's key, focus and context-reset handlers, withdrawn by
    // unregister_callbacks(); its writer writes only what differs from what
    // the widgets show (the host redraws on each write).
    HostPanel panel;
    WidgetWriter& writer = panel.writer();
    int32_t panel_id = panel.id();
    PlaybackSession* session;
    SearchModel* search_model;
    ArtworkCache* artwork_cache;
    ArtworkLoader* artwork_loader;
    PlayQueue* play_queue;
    SpotifyBackend* spotify;
    BrowseService* browse_service;
    PanelHooks hooks;
    LastPlayingPanel own_last_playing;  // used when the hooks bring none
    LastPlayingPanel* last_playing;     // never null
    PanelRenderer renderer;
    PanelView view = PanelView::main;
    PanelView previous_view = PanelView::main;
    uint8_t active_player = kNoPlayer;
    BrowseModel browse;
    bool sidebar_open = true;
    bool compact = false;
    bool closed = false;
    bool gl_released = false;
    bool dirty = true;
    bool updating = false;
    bool focus_input_request = false;
    bool focus_request = false;
    bool seen_playing = false;
    int32_t start_window = 0;
    int32_t queue_selection = 0;
    int32_t library_selection = 0;
    float volume = 1.0f;
    bool muted = false;
    float unmuted_volume = 1.0f;
    std::function<void()> interaction_callback;
    std::array<WidgetHandle, kPanelProviderOrder.size()> provider_buttons{};
    std::vector<ProviderKind> dropdown_kinds;
    std::unordered_map<std::string, uint32_t> row_images;

    WidgetHandle sidebar_column = 0, library_list = 0, library_hint_label = 0, search_input = 0, provider_dropdown = 0,
                 live_only_checkbox = 0, library_checkbox = 0, spotify_row = 0, spotify_status_label = 0,
                 connect_button = 0, now_playing_page = 0, browse_page = 0, search_page = 0, queue_page = 0,
                 media_canvas = 0, media_state_label = 0, browse_title_label = 0, browse_list = 0,
                 search_status_label = 0, results_list = 0, queue_label = 0, queue_list = 0, title_label = 0,
                 subtitle_label = 0, status_label = 0, prev_button = 0, play_pause_button = 0, next_button = 0,
                 repeat_button = 0, shuffle_button = 0, time_label = 0, seek_slider = 0, volume_label = 0,
                 volume_slider = 0;
};

}  // namespace kelvane::plugin::rivulo
