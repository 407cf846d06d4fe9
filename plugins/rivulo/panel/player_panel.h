#pragma once
// One docked rivulo panel, put together from its parts: the provider sidebar,
// the search (its bar and results page), the browse and queue pages, the
// media area and the transport bar, over the panel's playback (which player
// runs its item, and how the shared queue moves on). The panel makes its host
// panel, answers its keys, focus and context reset, and once per frame works
// out the view from what it read and hands each part its share to write.
//
// Host thread only. The panel destroys its host panel with itself (unless
// the host closed it). The widgets are written only by refresh(), inside one
// update of the host panel; user actions set `dirty` instead, and while
// refresh() runs the widget callbacks ignore what its own writes cause. The
// panel borrows everything but its browse model and renderer; before it is
// destroyed its owner calls unregister_callbacks() and release_gl() (update()
// does both once it sees the host closed the panel).
#include <cstdint>
#include <functional>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/panel/host_panel.h"
#include "rivulo/panel/key_router.h"
#include "rivulo/panel/list_pages.h"
#include "rivulo/panel/media_area.h"
#include "rivulo/panel/panel_playback.h"
#include "rivulo/panel/panel_shared.h"
#include "rivulo/panel/player_view.h"
#include "rivulo/panel/provider_sidebar.h"
#include "rivulo/panel/row_images.h"
#include "rivulo/panel/search_area.h"
#include "rivulo/panel/transport_bar.h"
#include "rivulo/search/browse_completion.h"
#include "rivulo/search/browse_model.h"

namespace kelvane::plugin::rivulo {

class PlayerPanel {
public:
    // Narrower than this, the panel hides its sidebar.
    static constexpr int32_t kCompactWidth = 620;

    // Makes the host panel and builds its widget tree at once (nothing without
    // a host or when the host refuses the panel: it then counts as closed and
    // released).
    PlayerPanel(KelvaneHost* host, PlaybackSession* session, SearchModel* search_model, ArtworkCache* artwork_cache,
                ArtworkLoader* artwork_loader, PlayQueue* play_queue, SpotifyBackend* spotify,
                BrowseService* browse_service, PanelHooks hooks = {});
    PlayerPanel(const PlayerPanel&) = delete;
    PlayerPanel& operator=(const PlayerPanel&) = delete;

    // ---- lifecycle (the plug-in object) ----
    void register_callbacks();
    void unregister_callbacks();
    void release_gl();
    void set_sidebar(bool open, const std::string& provider_name) { sidebar_.set_sidebar(open, provider_name); }
    uint64_t browse_session_id() const { return shared_.browse.session_id; }
    void set_interaction_callback(std::function<void()> callback) { interaction_callback_ = std::move(callback); }

    // ---- per frame ----
    void update(double dt_s);
    void follow_playback() { playback_.follow_playback(); }
    void refresh();
    void mark_dirty() { shared_.dirty = true; }
    void on_browse_completion(const BrowseCompletion& completion);

    // ---- what the user does (keys, and the search commands) ----
    int32_t handle_key(int32_t key, int32_t action, int32_t mods);
    void open_search() { search_.open(); }
    // False when search was not open.
    bool close_search() { return search_.close(); }

    // ---- the parts ----
    PanelPlayback& playback() { return playback_; }
    ProviderSidebar& sidebar() { return sidebar_; }
    ListPages& lists() { return lists_; }

    // ---- state the plug-in object and the tests read ----
    bool created() const { return panel_.created(); }
    int32_t id() const { return panel_.id(); }
    bool is_closed() const { return closed_; }
    bool is_gl_released() const { return gl_released_; }
    bool is_dirty() const { return shared_.dirty; }
    bool is_compact() const { return shared_.compact; }
    bool is_sidebar_open() const { return shared_.sidebar_open; }
    bool is_muted() const { return playback_.is_muted(); }
    float current_volume() const { return playback_.current_volume(); }
    uint8_t current_player() const { return playback_.current_player(); }
    PanelView current_view() const { return shared_.view; }
    int32_t current_queue_selection() const { return shared_.queue_selection; }
    bool has_seen_playing() const { return playback_.has_seen_playing(); }
    const BrowseModel& browse_model() const { return shared_.browse; }
    BrowseModel& browse_model() { return shared_.browse; }
    const PanelRenderer& panel_renderer() const { return media_.renderer(); }
    size_t row_image_count() const { return row_images_.count(); }
    WidgetHandle media_canvas_handle() const { return media_.canvas(); }

private:
    void build();
    void on_focus(bool focused);
    void on_context_reset();
    PlayerViewInputs gather_view_inputs(bool lists_due) const;
    // Each part writes its share of `shown`.
    void show(const PlayerView& shown);
    void apply_focus_requests();

    // Declared before the host panel, so that their widget callbacks go
    // only after the host panel (and with it every widget) is gone.
    PanelShared shared_;
    PanelPlayback playback_;
    RowImages row_images_;
    ProviderSidebar sidebar_;
    SearchArea search_;
    ListPages lists_;
    MediaArea media_;
    TransportBar transport_;
    KeyRouter keys_;
    // Its own table holds the panel's key, focus and context-reset handlers,
    // withdrawn by unregister_callbacks().
    HostPanel panel_;
    std::function<void()> interaction_callback_;
    std::string listed_queue_head_;  // what the queue page last named first
    bool closed_ = false;
    bool gl_released_ = false;
};

}  // namespace kelvane::plugin::rivulo
