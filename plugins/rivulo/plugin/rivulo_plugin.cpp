/*
 * Holds rivulo's one plug-in object and drives it through the skeleton's calls. init reads the
 * configuration, locates yt-dlp, builds the resolver and the search, browse and artwork services,
 * registers a search provider per service from the vault, and starts the music-streaming backend.
 * update runs each frame: it pumps that backend, routes finished background work into the panels
 * and then updates sessions and panels. All panels share the play queue, the caches, the services
 * and the per-provider causes in search_causes. shutdown tears these down in a fixed order so no
 * worker outlives what it calls.
 */
#include "rivulo/plugin/rivulo_plugin.h"

#include <new>
#include <utility>
#include <vector>

#include "plugin_support/plugin_config.h"
#include "plugin_support/vault.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/model/service_log.h"
#include "rivulo/playback/failure_causes.h"
#include "rivulo/plugin/credential_vault.h"
#include "rivulo/plugin/gl_entry_points.h"
#include "rivulo/plugin/legacy_secrets.h"
#include "rivulo/plugin/panel_routing.h"
#include "rivulo/plugin/plugin_settings.h"
#include "rivulo/plugin/saved_state.h"
#include "rivulo/search/process_child_runner.h"
#include "rivulo/search/soundcloud_search_provider.h"
#include "rivulo/search/twitch_search_provider.h"
#include "rivulo/search/youtube_api_search_provider.h"
#include "rivulo/search/ytdlp_search_provider.h"
#include "rivulo/spotify/spotify_browse_provider.h"
#include "rivulo/spotify/spotify_search_provider.h"

namespace kelvane::plugin::rivulo {

// Allocation failure gives a null pointer rather than an exception; start_spotify_backend handles
// null the same way as a failed init.
std::unique_ptr<SpotifyBackend> make_spotify_backend() {
    return std::unique_ptr<SpotifyBackend>(new (std::nothrow) SpotifyBackend());
}

namespace {

// The connection's own notice is up for less than the login's.
constexpr int32_t kConnectedNotificationMs = 3000;

// What is missing for Twitch search, and how to give it.
std::string twitch_search_cause(bool has_id, bool has_token, const std::string& vault_error) {
    // A vault error outranks what is missing, so the text then names only the error. Its one
    // caller reaches it only when something is missing or unreadable. With neither value stored
    // and no error, the text lists both items joined by " and ".
    if (!vault_error.empty()) return "the vault could not be read (" + vault_error + ")";
    std::string missing;
    if (!has_id) missing = "a Twitch client id (rivulo.set_twitch_client_id)";
    if (!has_token) {
        if (!missing.empty()) missing += " and ";
        missing += "an app token (rivulo.set_twitch_app_access_token or rivulo.fetch_twitch_app_token)";
    }
    return "Twitch search needs " + missing;
}

}  // namespace

void RivuloPlugin::init(HostApi host_api) {
    // Stored first: every later step, including the register_* helpers, reads this member.
    host = host_api;
    const Logger log = plugin_logger(host);
    // Made before any player exists; shutdown drops it last, once every panel is gone.
    ffmpeg_log = std::make_unique<FfmpegLogRoute>(log);
    std::vector<std::string> override_problems;
    // Each problem found in the overrides goes to the log and also to a warning notice of its own.
    service_overrides = read_service_overrides(&override_problems);
    for (const std::string& problem : override_problems) {
        log.warn(problem);
        plugin_notifier(host).tell(problem, NoticeLevel::warn);
    }

    ytdlp = locate_ytdlp(host.raw());
    // A configuration problem takes the one notice; the found-but-broken advice is shown only when
    // there is none.
    if (!ytdlp.config_problem.empty()) {
        plugin_notifier(host).tell(ytdlp_config_notice(ytdlp), NoticeLevel::warn);
    } else if (!ytdlp.found && !ytdlp.path.empty()) {
        // Found but broken: links would fail with nothing said until the first one.
        plugin_notifier(host).tell(ytdlp_missing_advice(ytdlp), NoticeLevel::warn);
    }
    if (ytdlp.found) {
        log.infof("yt-dlp found: %s (version %s, source: %s, probe: %.1f ms)", ytdlp.path.c_str(),
                  ytdlp.version.c_str(), ytdlp_source_name(ytdlp.source), ytdlp.probe_ms);
        // Without yt-dlp the resolver stays null; create_panel then gives each session the
        // missing-yt-dlp advice instead.
        resolver = std::make_unique<Resolver>(ytdlp.path, make_service_logger(host, kResolverLogPrefix));
    } else {
        log.errorf("%s", ytdlp.message.c_str());
    }

    // Made whether or not yt-dlp was found; providers are added to them later.
    search_service = std::make_unique<SearchService>(make_service_logger(host, kSearchLogPrefix));
    browse_service = std::make_unique<BrowseService>(make_service_logger(host, kBrowseLogPrefix));
    artwork_loader = std::make_unique<ArtworkLoader>(make_service_logger(host, kArtworkLogPrefix));

    // A host without configuration reads as one without a section.
    const std::optional<std::string> section = PluginConfig(host, kPluginName).read_text();
    if (section) {
        const HostApi h = host;
        // read_settings calls the report synchronously, so capturing log by reference is enough;
        // each rejected value becomes both a log warning and a notice.
        const RivuloSettings s = read_settings(section->c_str(), [&log, h](const std::string& line) {
            log.warn(line);
            plugin_notifier(h).tell(line, NoticeLevel::warn);
        });
        // Values are copied even when reported: read_settings keeps, for example, an unknown
        // quality or provider name as written.
        default_quality = s.default_quality;
        use_browser_cookies = s.use_browser_cookies;
        browser_cookie_source = s.browser_cookie_source;
        enable_search = s.enable_search;
        // The default of -1 when the key is absent fails this check, so the host's volume is then
        // left alone.
        if (is_master_volume(s.master_volume)) host.set_media_volume(s.master_volume);
        sidebar_open = s.sidebar_open;
        browse_provider = s.browse_provider;
        // Runs only when a section exists; read_settings has already reported any legacy key it
        // cannot move.
        migrate_legacy_secrets(host, section->c_str());
    }
    // A name rivulo does not know was told above; one it knows is put to the
    // yt-dlp in use, which may not know it, or find no cookies of it here.
    if (use_browser_cookies && ytdlp.found && is_cookie_browser(browser_cookie_source)) {
        // Only a browser name on rivulo's own list is checked; the finding arrives later through
        // tell_cookie_check in update.
        cookie_check = std::make_unique<CookieSourceCheck>(ytdlp.path, browser_cookie_source);
    }

    // With search off, all four providers get the same cause and init ends here: no provider is
    // registered and the backend is not started, so spotify stays null and update skips it.
    if (!enable_search) {
        for (ProviderKind kind :
             {ProviderKind::youtube, ProviderKind::soundcloud, ProviderKind::twitch, ProviderKind::spotify}) {
            search_causes.set(kind, "search is off (\"enable_search\" is false in rivulo's configuration)");
        }
        return;
    }
    (void)register_video_search();
    (void)register_live_stream_search();
    (void)register_audio_track_search();
    // Started last, once search_service exists, because a backend that is already connected
    // registers its providers into it at once.
    start_spotify_backend();
}

std::string RivuloPlugin::apply_credential(CredentialKey key) {
    // Covers both search turned off and a service that no longer exists, with one text.
    if (!enable_search || !search_service) {
        return "rivulo's search, which uses it, is off (\"enable_search\" is false in its configuration)";
    }
    // Marked before re-registering, so open panels redraw with the new provider or cause.
    mark_open_panels_dirty(panels);
    // Each key re-runs the registration that reads it; both Twitch keys lead to the one provider
    // that needs them together.
    switch (key) {
        case CredentialKey::youtube_api_key:
            return register_video_search();
        case CredentialKey::twitch_client_id:
        case CredentialKey::twitch_app_access_token:
            return register_live_stream_search();
        case CredentialKey::soundcloud_client_id:
            return register_audio_track_search();
    }
    // Reached only for a value outside the listed keys.
    return {};
}

// Prefers a stored API key, then yt-dlp, then no provider at all; the returned text says which one
// is in use.
std::string RivuloPlugin::register_video_search() {
    const Logger log = plugin_logger(host);
    const VideoServiceAddresses addresses =
        service_overrides.youtube ? VideoServiceAddresses::at(*service_overrides.youtube) : VideoServiceAddresses{};
    std::string api_key;
    // 1 means stored, -1 a vault error; any other value is treated as not stored.
    const int32_t found = vault_get_credential(host, CredentialKey::youtube_api_key, &api_key);
    if (found == 1 && !api_key.empty()) {
        search_service->replace_provider(ProviderKind::youtube,
                                         std::make_unique<YouTubeApiSearchProvider>(api_key, addresses));
        // The local copy is wiped on every path, after the provider has been built from it.
        wipe_text(api_key);
        search_causes.clear(ProviderKind::youtube);
        log.info("YouTube search: API provider registered (vault)");
        return "YouTube search uses the stored API key now";
    }
    wipe_text(api_key);
    // Without yt-dlp, a vault error is not named; the cause speaks only of yt-dlp and the key.
    if (!ytdlp.found) {
        search_service->replace_provider(ProviderKind::youtube, nullptr);
        log.warn("YouTube search disabled: no API key and yt-dlp not found");
        const std::string cause =
            ytdlp_missing_advice(ytdlp) + " (or store a YouTube API key with rivulo.set_youtube_api_key)";
        search_causes.set(ProviderKind::youtube, cause);
        return "YouTube search is off now: " + cause;
    }
    // The yt-dlp provider gets the same cookie options as the sessions.
    search_service->replace_provider(ProviderKind::youtube, std::make_unique<YtDlpSearchProvider>(
                                                                ytdlp.path, use_browser_cookies, browser_cookie_source,
                                                                &run_child_process, addresses));
    search_causes.clear(ProviderKind::youtube);
    // Search still works on yt-dlp here; only the message names the vault error.
    if (found == -1) {
        const std::string why = vault_error_text(host);
        log.warnf("YouTube search: vault error (%s), using yt-dlp fallback", why.c_str());
        return "YouTube search uses yt-dlp now: the vault could not be read (" + why + ")";
    }
    log.info("YouTube search: yt-dlp fallback (no API key in vault)");
    return "YouTube search uses yt-dlp now";
}

std::string RivuloPlugin::register_live_stream_search() {
    const Logger log = plugin_logger(host);
    std::string now;
    std::string client_id;
    std::string token;
    const int32_t id_found = vault_get_credential(host, CredentialKey::twitch_client_id, &client_id);
    // Each error text is taken right after its own read.
    const std::string id_error = id_found == -1 ? vault_error_text(host) : std::string();
    const int32_t token_found = vault_get_credential(host, CredentialKey::twitch_app_access_token, &token);
    const std::string token_error = token_found == -1 ? vault_error_text(host) : std::string();

    // Both values must be stored and non-empty; an empty value counts as missing.
    if (id_found == 1 && token_found == 1 && !client_id.empty() && !token.empty()) {
        const TwitchAddresses addresses =
            service_overrides.twitch ? TwitchAddresses::at(*service_overrides.twitch) : TwitchAddresses{};
        search_service->replace_provider(ProviderKind::twitch,
                                         std::make_unique<TwitchSearchProvider>(client_id, token, addresses));
        search_causes.clear(ProviderKind::twitch);
        log.info("Twitch search: Helix provider registered (vault)");
        now = "Twitch search uses the stored client id and app token now";
    } else {
        // Replaces any earlier Twitch provider with none, so clearing either key stops Twitch
        // search.
        search_service->replace_provider(ProviderKind::twitch, nullptr);
        if (id_found == -1) log.warnf("Twitch search: vault error loading client_id (%s)", id_error.c_str());
        if (token_found == -1)
            log.warnf("Twitch search: vault error loading app_access_token (%s)", token_error.c_str());
        // The present-or-not line is logged only when neither read failed.
        if (id_found != -1 && token_found != -1) {
            log.warnf("Twitch search disabled: client_id=%s, app_access_token=%s",
                      id_found == 1 ? "present" : "not set", token_found == 1 ? "present" : "not set");
        }
        // Example: client id stored, token absent, no errors gives "Twitch search needs an app
        // token (...)". When both reads fail, only the client id's error is passed.
        now = twitch_search_cause(id_found == 1 && !client_id.empty(), token_found == 1 && !token.empty(),
                                  id_found == -1 ? id_error : token_error);
        search_causes.set(ProviderKind::twitch, now);
    }
    // Both are wiped whichever branch ran.
    wipe_text(client_id);
    wipe_text(token);
    return now;
}

std::string RivuloPlugin::register_audio_track_search() {
    const Logger log = plugin_logger(host);
    std::string client_id;
    std::string now;
    const int32_t found = vault_get_credential(host, CredentialKey::soundcloud_client_id, &client_id);
    if (found == 1 && !client_id.empty()) {
        // An override address picks the constructor that takes it; otherwise the provider's own
        // default is used.
        search_service->replace_provider(
            ProviderKind::soundcloud,
            service_overrides.soundcloud
                ? std::make_unique<SoundCloudSearchProvider>(client_id, *service_overrides.soundcloud)
                : std::make_unique<SoundCloudSearchProvider>(client_id));
        search_causes.clear(ProviderKind::soundcloud);
        log.info("SoundCloud search: API provider registered (vault)");
        now = "SoundCloud search uses the stored client id now";
    } else {
        // Removes any earlier provider; the cause and returned text then tell a vault error apart
        // from a key that was never stored.
        search_service->replace_provider(ProviderKind::soundcloud, nullptr);
        if (found == -1) {
            const std::string why = vault_error_text(host);
            log.warnf("SoundCloud search: vault error (%s)", why.c_str());
            search_causes.set(ProviderKind::soundcloud, "the vault could not be read (" + why + ")");
            now = "SoundCloud search is off now: the vault could not be read (" + why + ")";
        } else {
            log.warn("SoundCloud search disabled: soundcloud_client_id not configured");
            search_causes.set(ProviderKind::soundcloud,
                              "no SoundCloud client id is stored: copy one to the clipboard, run "
                              "rivulo.set_soundcloud_client_id");
            now = "SoundCloud search is off now";
        }
    }
    wipe_text(client_id);
    return now;
}

void RivuloPlugin::start_spotify_backend() {
    const Logger log = plugin_logger(host);
    spotify = make_spotify_backend();
    // A backend that is connected at start registers its providers now; otherwise they wait for
    // update to see the connection change.
    if (spotify && spotify->init(host.raw())) {
        if (spotify->is_connected()) {
            register_spotify_providers();
        } else {
            log.warn(
                "Spotify search: bridge created but not connected \u2014 run rivulo.spotify_login to authenticate");
            search_causes.set(ProviderKind::spotify, "Spotify is not logged in: run rivulo.spotify_login");
        }
        return;
    }
    // Reached on allocation failure or a failed init; the backend is dropped, so the rest of the
    // plug-in runs without it.
    log.error("Spotify backend init failed");
    search_causes.set(ProviderKind::spotify, "the Spotify bridge did not start (see the log)");
    spotify.reset();
}

void RivuloPlugin::register_spotify_providers() {
    // Runs at most once per plug-in life, and only while connected; find_provider also keeps
    // either service from getting a second provider.
    if (spotify_registered || !spotify || !spotify->is_connected()) return;
    const Logger log = plugin_logger(host);
    if (search_service && search_service->find_provider(ProviderKind::spotify) == nullptr) {
        search_service->add_provider(std::make_unique<SpotifySearchProvider>(spotify->bridge()));
        log.info("Spotify search: bridge provider registered");
    }
    if (browse_service && browse_service->find_provider(ProviderKind::spotify) == nullptr) {
        browse_service->add_provider(std::make_unique<SpotifyBrowseProvider>(spotify.get()));
        log.info("Spotify browse: provider registered");
    }
    // Set even when a service was missing, so neither update nor start repeats the attempt.
    spotify_registered = true;
    search_causes.clear(ProviderKind::spotify);
}

void RivuloPlugin::update(double dt) {
    // Pumped first, so a connection that arrives this frame has its providers registered before
    // the completions below are routed.
    if (spotify) {
        spotify->update(host.raw());
        if (spotify->poll_connection_change()) {
            const int32_t state = spotify->connection_state();
            // State 1 registers only the first time; a later return to 1 changes nothing here.
            // States 0 and 2 log and redraw, and any other value is ignored.
            if (state == 1 && !spotify_registered) {
                register_spotify_providers();
                reopen_failed_libraries(panels, browse_service.get(), ProviderKind::spotify);
                mark_open_panels_dirty(panels);
                // The notice stays up for 3000 ms.
                spotify_notifier(host).tell("Connected and ready", NoticeLevel::info, kConnectedNotificationMs);
            } else if (state == 0 || state == 2) {
                plugin_logger(host).warnf("Spotify connection lost (state=%d)", state);
                mark_open_panels_dirty(panels);
            }
        }
    }
    tell_cookie_check();
    drain_resolver_completions();
    drain_search_completions();
    drain_browse_completions();
    drain_artwork_completions();

    for (auto& e : panels) {
        // Only open panels' sessions advance, and they do so before the follower and panel updates
        // read them.
        if (e->session && panel_open(*e)) e->session->update(dt);
    }
    if (PanelEntry* follower = playback_follower(panels, host, last_playing)) follower->panel->follow_playback();
    for (auto& e : panels) {
        if (panel_open(*e)) e->panel->update(dt);
    }
    // Closed panels are removed only after this frame's routing and updates have finished.
    remove_closed_panels(panels);
}

void RivuloPlugin::tell_cookie_check() {
    if (!cookie_check) return;
    // Nothing is returned until the check has finished; the check is then dropped, so its finding
    // is told only once.
    const std::optional<CookieSourceFinding> finding = cookie_check->take();
    if (!finding) return;
    cookie_check.reset();
    const Logger log = plugin_logger(host);
    // An empty problem means the source works: that goes to the log only, with no notice.
    if (finding->problem.empty()) {
        log.info(finding->log_line);
        return;
    }
    log.warn(finding->log_line);
    plugin_notifier(host).tell(finding->problem, NoticeLevel::warn);
}

void RivuloPlugin::drain_resolver_completions() {
    // Skipped without a resolver, which is the case whenever yt-dlp was not found.
    if (resolver) route_resolver_completions(*resolver, panels, plugin_logger(host));
}

void RivuloPlugin::drain_search_completions() {
    // The causes table goes along with the completions into the routing.
    if (search_service) route_search_completions(*search_service, panels, plugin_logger(host), &search_causes);
}

void RivuloPlugin::drain_browse_completions() {
    if (browse_service) route_browse_completions(*browse_service, panels, plugin_logger(host), browse_failures);
}

void RivuloPlugin::drain_artwork_completions() {
    if (artwork_loader) route_artwork_completions(*artwork_loader, artwork_cache, panels);
}

int32_t RivuloPlugin::create_panel() {
    const Logger log = plugin_logger(host);
    // Without the host's widget-panel call, no panel can exist, and -1 tells the skeleton so.
    if (!host.offers(&KelvaneHostTable::create_widget_panel)) {
        log.error("Widget panel API unavailable");
        return -1;
    }
    // The session id is taken only by a panel the host accepted.
    const uint64_t session_id = next_session_id;
    auto entry = std::make_unique<PanelEntry>();
    entry->session = std::make_unique<PlaybackSession>(host.raw(), resolver.get(), session_id);
    if (!resolver) entry->session->set_no_resolver_reason(ytdlp_missing_advice(ytdlp));
    entry->session->set_cookie_options(use_browser_cookies, browser_cookie_source);
    // An empty name keeps the session's own default.
    if (!default_quality.empty()) entry->session->set_quality_policy(parse_quality_policy(default_quality));
    entry->search_model = std::make_unique<SearchModel>(search_service.get(), session_id);

    PanelHooks hooks;
    hooks.gl_loaded = gl_entry_points_loaded();
    hooks.last_playing = &last_playing;
    const HostApi h = host;
    // The hooks keep a copy of the host handle, not of the plug-in, and save through the
    // configuration writes.
    hooks.save_master_volume = [h](float volume) { save_master_volume(h, volume); };
    hooks.save_sidebar_state = [h](bool open, const std::string& provider) {
        save_sidebar_state(h, open, provider.c_str());
    };
    // The panel gets pointers to objects the plug-in owns and shares with every other panel;
    // spotify and the resolver may be null.
    entry->panel = std::make_unique<PlayerPanel>(host.raw(), entry->session.get(), entry->search_model.get(),
                                                 &artwork_cache, artwork_loader.get(), &play_queue, spotify.get(),
                                                 browse_service.get(), std::move(hooks));
    // On failure the entry and its session are discarded as the function returns; RivuloEntry
    // turns the -1 into -1 as well.
    if (!entry->panel->created()) {
        log.error("Failed to create panel");
        return -1;
    }
    ++next_session_id;
    const int32_t panel_id = entry->panel->id();
    entry->panel->register_callbacks();
    entry->panel->browse_model().cache = &browse_cache;
    entry->panel->set_sidebar(sidebar_open, browse_provider);
    // The browse root is opened only when the sidebar starts open.
    if (sidebar_open) entry->panel->browse_model().open_root(browse_service.get());
    PanelEntry* raw_entry = entry.get();
    // The PanelEntry lives on the heap behind its unique_ptr, so this pointer stays valid while
    // panels grows; it is valid only until the entry is removed.
    entry->panel->set_interaction_callback([raw_entry] { touch_panel_entry(*raw_entry); });
    // When the host reports no pane, the entry's default pane id is kept.
    if (std::optional<int32_t> pane = host.get_panel_pane(panel_id)) entry->pane_id = *pane;
    log.infof("Created panel %d (session %llu, pane %d)", panel_id, static_cast<unsigned long long>(session_id),
              entry->pane_id);
    panels.push_back(std::move(entry));
    return panel_id;
}

const char* RivuloPlugin::save_state(int32_t pane) {
    const PanelEntry* entry = find_panel_by_pane(pane);
    if (entry == nullptr || !entry->session) return nullptr;
    // The returned text lives in state_buffer, so it stays valid only until the next save_state
    // call overwrites it.
    state_buffer = write_saved_state(*entry, play_queue);
    return state_buffer.c_str();
}

void RivuloPlugin::load_state(int32_t pane, const char* text) {
    // A null text, an unknown pane or a panel without a session leaves everything unchanged.
    if (text == nullptr) return;
    PanelEntry* entry = find_panel_by_pane(pane);
    if (entry == nullptr || !entry->session) return;
    apply_saved_state(*entry, play_queue, text);
}

PanelEntry* RivuloPlugin::find_panel_by_pane(int32_t pane) {
    return find_entry_by_pane(panels, pane);
}

PlayerPanel* RivuloPlugin::active_panel() {
    PanelEntry* e = focus_rule(panels, host, EntryNeed::panel);
    return e != nullptr ? e->panel.get() : nullptr;
}

SearchModel* RivuloPlugin::active_search_model() {
    PanelEntry* e = focus_rule(panels, host, EntryNeed::search_model);
    return e != nullptr ? e->search_model.get() : nullptr;
}

PlaybackSession* RivuloPlugin::active_session() {
    // The focused panel's session comes first; otherwise the newest open one is used, or null when
    // none is open.
    if (PanelEntry* focused = focused_entry(panels, host, EntryNeed::session)) return focused->session.get();
    return newest_open_session();
}

PlaybackSession* RivuloPlugin::newest_open_session() {
    PanelEntry* e = newest_open_entry(panels);
    return e != nullptr ? e->session.get() : nullptr;
}

void RivuloPlugin::shutdown() {
    // Dropped first, so no finding is reported during teardown.
    cookie_check.reset();
    for (auto& e : panels) {
        // Every session stops before the workers and backend it uses are torn down.
        if (e->session) e->session->stop();
    }
    // Every worker that may still call into the bridge (the music-streaming
    // search and browse providers run on the services' workers) is joined
    // before the backend destroys the bridge handle.
    if (artwork_loader) {
        // Pending loads are cancelled before the loader is destroyed.
        artwork_loader->cancel_all();
        artwork_loader.reset();
    }
    resolver.reset();
    search_service.reset();
    browse_service.reset();
    // The backend goes only after the search and browse services above, whose workers can call
    // into it, are gone.
    if (spotify) {
        spotify->shutdown();
        spotify.reset();
    }
    // Callbacks are unregistered on every panel before any panel releases its GL objects.
    for (auto& e : panels) {
        if (e->panel) e->panel->unregister_callbacks();
    }
    for (auto& e : panels) {
        if (e->panel) e->panel->release_gl();
    }
    // Each panel destroys its host panel (when the host has not closed it)
    // before its widget callbacks go.
    panels.clear();
    // Every player is gone: nothing of the plug-in calls FFmpeg any more.
    ffmpeg_log.reset();
    // The logger is built from the host handle, which is still held, so this last line is written
    // after every player has gone.
    plugin_logger(host).info("Plugin shut down");
}

}  // namespace kelvane::plugin::rivulo
