#pragma once
// RivuloPlugin: the one object that owns everything rivulo creates while it is
// loaded: the resolver, the search, browse and artwork services, the
// music-streaming backend, the caches and the play queue that all panels
// share. It lives from plugin_init to plugin_shutdown; everything here runs on
// the host thread.
#include <cstdint>
#include <memory>
#include <string>

#include "plugin_support/host_api.h"
#include "rivulo/artwork/artwork_cache.h"
#include "rivulo/artwork/artwork_loader.h"
#include "rivulo/panel/last_playing_panel.h"
#include "rivulo/playback/cookie_source_check.h"
#include "rivulo/playback/play_queue.h"
#include "rivulo/playback/resolver.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/player/ffmpeg_log_route.h"
#include "rivulo/plugin/credential_vault.h"
#include "rivulo/plugin/panel_entry.h"
#include "rivulo/plugin/panel_routing.h"
#include "rivulo/plugin/service_overrides.h"
#include "rivulo/search/browse_cache.h"
#include "rivulo/search/browse_service.h"
#include "rivulo/search/search_service.h"
#include "rivulo/spotify/spotify_backend.h"

namespace kelvane::plugin::rivulo {

class RivuloPlugin {
public:
    RivuloPlugin() = default;
    // Frees what shutdown() left (queue, caches, texts); makes no host call.
    ~RivuloPlugin() = default;
    RivuloPlugin(const RivuloPlugin&) = delete;
    RivuloPlugin& operator=(const RivuloPlugin&) = delete;

    // Locates yt-dlp, builds the services with their loggers, reads the
    // configuration, moves plaintext credentials into the vault, registers
    // the search providers the credentials and yt-dlp allow and starts the
    // music-streaming backend. Nothing here fails: a missing piece is logged
    // and its feature stays off.
    void init(HostApi host_api);
    // Stops the sessions, joins every worker, stops the backend (nothing still
    // running can then reach what goes next), releases the panels' host
    // callbacks and GL objects, destroys the host panels still open and frees
    // the entries; logs "Plugin shut down" last.
    void shutdown();
    // Once per frame: the backend's tick and connection changes, the four
    // drains, the sessions' ticks, the panel that follows playback, the
    // panels' updates, then the removal of the panels the host closed.
    void update(double dt);

    // Opens one more docked panel with its own session; the host panel id, or -1.
    [[nodiscard]] int32_t create_panel();
    // The saved state of a pane (valid until the next call), null without a
    // panel with a session in that pane.
    const char* save_state(int32_t pane);
    void load_state(int32_t pane, const char* text);

    // Which panel a command acts on (see panel_routing.h).
    PanelEntry* find_panel_by_pane(int32_t pane);
    PlayerPanel* active_panel();
    SearchModel* active_search_model();
    PlaybackSession* active_session();
    PlaybackSession* newest_open_session();
    // Puts a key just stored in the vault, or just cleared, to use at once:
    // the search it serves is registered again from the vault. What that
    // search does now, in words (after the command's own).
    std::string apply_credential(CredentialKey key);
    // Registers the music-streaming search and browse providers once the
    // bridge reports a connection; does nothing before that or after.
    void register_spotify_providers();

    // Members, in the order they are set up.
    HostApi host;
    // FFmpeg's own lines go to the log while the plug-in runs.
    std::unique_ptr<FfmpegLogRoute> ffmpeg_log;
    YtDlpDiscovery ytdlp;
    std::string default_quality;
    bool use_browser_cookies = false;
    std::string browser_cookie_source;
    bool enable_search = true;
    bool sidebar_open = true;
    std::string browse_provider;
    // Whether the yt-dlp in use takes the configured browser's cookies; gone
    // once its finding was told.
    std::unique_ptr<CookieSourceCheck> cookie_check;
    std::unique_ptr<Resolver> resolver;
    std::unique_ptr<SearchService> search_service;
    std::unique_ptr<BrowseService> browse_service;
    std::unique_ptr<ArtworkLoader> artwork_loader;
    ArtworkCache artwork_cache;
    BrowseCache browse_cache;
    PlayQueue play_queue;
    LastPlayingPanel last_playing;  // shared by the panels
    uint64_t next_session_id = 1;
    PanelList panels;
    BrowseFailureLog browse_failures;
    SearchCauses search_causes;
    std::unique_ptr<SpotifyBackend> spotify;
    bool spotify_registered = false;
    // Local stand-ins for the web services (development and tests).
    ServiceOverrides service_overrides;

private:
    // Each (re)registers its kind's search provider from the vault, or takes
    // it out with the cause; returns what that search does now, in words.
    std::string register_video_search();
    std::string register_live_stream_search();
    std::string register_audio_track_search();
    void start_spotify_backend();
    void tell_cookie_check();
    void drain_resolver_completions();
    void drain_search_completions();
    void drain_browse_completions();
    void drain_artwork_completions();

    std::string state_buffer;  // what save_state last returned
};

// A backend in its initial state; empty when it cannot be allocated.
[[nodiscard]] std::unique_ptr<SpotifyBackend> make_spotify_backend();

}  // namespace kelvane::plugin::rivulo
