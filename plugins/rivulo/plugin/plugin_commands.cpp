/*
 * Builds the plug-in's two command tables and carries out the commands that report state or handle
 * the Spotify login. Each table row pairs a name and label with a callback. on_object runs the
 * handler only while the plug-in object exists, and on_host runs it with just the host. The status
 * commands gather the yt-dlp discovery result, the vault presence of four credentials, the queue
 * head with its upcoming items and the Spotify connection. They log the details and show a
 * one-line notice. Login drives the backend's OAuth flow, and logout removes the saved credentials
 * from the vault.
 */
#include "rivulo/plugin/plugin_commands.h"

#include <algorithm>
#include <string>

#include "plugin_support/plugin_object.h"
#include "plugin_support/vault.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/plugin/credential_commands.h"
#include "rivulo/plugin/credential_vault.h"
#include "rivulo/plugin/panel_commands.h"
#include "rivulo/plugin/rivulo_entry.h"
#include "rivulo/plugin/twitch_token.h"

namespace kelvane::plugin::rivulo {
namespace {

// Caps how many upcoming titles the notice and the log list; any further titles are summarised as
// ", ...".
constexpr size_t kQueueLinesShown = 10;

// For example, (1, "item", "items") gives "1 item", and (0, "item", "items") gives "0 items".
std::string count_text(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Maps the vault's presence code: 1 is configured, 0 is not set, and any other value is a vault
// error.
const char* presence_summary(int32_t status) {
    if (status == 1) return "configured";
    if (status == 0) return "not set";
    return "vault error";
}

// A command on the plug-in object, and not at all while there is none.
template <auto Handler>
constexpr CommandCallback on_object = &object_command<RivuloEntry, Handler>;
// A command that needs only the host, with or without the object.
template <auto Handler>
constexpr CommandCallback on_host = &host_command<RivuloEntry, Handler>;

// The credential setters, clears and credentials_status use on_host so they work without the
// plug-in object; playback, search, status and queue use on_object. The last two fields are null
// in every row.
const CommandSpec kMainCommands[] = {
    {"rivulo.status", "Show yt-dlp status", on_object<&cmd_status>, nullptr, nullptr},
    {"rivulo.open_panel", "Open a rivulo panel", on_object<&cmd_open_panel>, nullptr, nullptr},
    {"rivulo.open_url_clipboard", "Open URL from clipboard", on_object<&cmd_open_url_clipboard>, nullptr, nullptr},
    {"rivulo.pause_resume", "Toggle pause/resume", on_object<&cmd_pause_resume>, nullptr, nullptr},
    {"rivulo.stop", "Stop playback", on_object<&cmd_stop>, nullptr, nullptr},
    {"rivulo.reload", "Reload current URL", on_object<&cmd_reload>, nullptr, nullptr},
    {"rivulo.quality_cycle", "Cycle quality policy", on_object<&cmd_quality_cycle>, nullptr, nullptr},
    {"rivulo.search_open", "Open search mode", on_object<&cmd_search_open>, nullptr, nullptr},
    {"rivulo.search_close", "Close search mode", on_object<&cmd_search_close>, nullptr, nullptr},
    {"rivulo.search_provider_cycle", "Cycle search provider", on_object<&cmd_search_provider_cycle>, nullptr, nullptr},
    {"rivulo.search_live_only_toggle", "Toggle live-only search filter", on_object<&cmd_search_live_only_toggle>,
     nullptr, nullptr},
    {"rivulo.set_youtube_api_key", "Set YouTube API key from clipboard", on_host<&cmd_set_youtube_api_key>, nullptr,
     nullptr},
    {"rivulo.set_twitch_client_id", "Set Twitch client ID from clipboard", on_host<&cmd_set_twitch_client_id>, nullptr,
     nullptr},
    {"rivulo.set_twitch_app_access_token", "Set Twitch app access token from clipboard",
     on_host<&cmd_set_twitch_app_access_token>, nullptr, nullptr},
    {"rivulo.fetch_twitch_app_token", "Fetch Twitch app token (client secret from clipboard)",
     on_host<&cmd_fetch_twitch_app_token>, nullptr, nullptr},
    {"rivulo.set_soundcloud_client_id", "Set SoundCloud client ID from clipboard",
     on_host<&cmd_set_soundcloud_client_id>, nullptr, nullptr},
    {"rivulo.clear_youtube_api_key", "Clear YouTube API key", on_host<&cmd_clear_youtube_api_key>, nullptr, nullptr},
    {"rivulo.clear_twitch_client_id", "Clear Twitch client ID", on_host<&cmd_clear_twitch_client_id>, nullptr, nullptr},
    {"rivulo.clear_twitch_app_access_token", "Clear Twitch app access token",
     on_host<&cmd_clear_twitch_app_access_token>, nullptr, nullptr},
    {"rivulo.clear_soundcloud_client_id", "Clear SoundCloud client ID", on_host<&cmd_clear_soundcloud_client_id>,
     nullptr, nullptr},
    {"rivulo.credentials_status", "Show credential status", on_host<&cmd_credentials_status>, nullptr, nullptr},
    {"rivulo.queue_status", "Show queue contents", on_object<&cmd_queue_status>, nullptr, nullptr},
};

// Returned by spotify_commands, apart from the main table.
const CommandSpec kSpotifyCommands[] = {
    {"rivulo.spotify_login", "Log in to Spotify (opens browser for OAuth)", on_object<&cmd_spotify_login>, nullptr,
     nullptr},
    {"rivulo.spotify_login_status", "Show Spotify connection status", on_host<&cmd_spotify_login_status>, nullptr,
     nullptr},
    {"rivulo.spotify_logout", "Clear saved Spotify credentials", on_object<&cmd_spotify_logout>, nullptr, nullptr},
};

}  // namespace

RivuloPlugin* active_plugin() {
    // Null while no plug-in object exists; callers check it.
    return PluginObject<RivuloPlugin>::get();
}

std::string apply_credential_now(CredentialKey key) {
    RivuloPlugin* plugin = active_plugin();
    // Without the object, nothing is applied and the result is an empty string.
    return plugin != nullptr ? plugin->apply_credential(key) : std::string();
}

std::span<const CommandSpec> main_commands() {
    return kMainCommands;
}

std::span<const CommandSpec> spotify_commands() {
    return kSpotifyCommands;
}

void cmd_status(HostApi host, RivuloPlugin& plugin) {
    const Logger log = plugin_logger(host);
    const YtDlpDiscovery& d = plugin.ytdlp;
    std::string shown;
    // The log gets path, version, source and probe time; the notice gets a shorter line, or the
    // advice for a missing tool.
    if (d.found) {
        log.infof("yt-dlp status: found at %s (version %s, source: %s, probe: %.1f ms)", d.path.c_str(),
                  d.version.c_str(), ytdlp_source_name(d.source), d.probe_ms);
        shown = "yt-dlp " + d.version + " at " + d.path + " (" + ytdlp_source_name(d.source) + ")";
    } else {
        log.warnf("yt-dlp status: not available. %s", d.message.c_str());
        shown = ytdlp_missing_advice(d);
    }
    // Each of the four keys is queried once, and the result feeds both the log line and the
    // notice.
    const int32_t youtube = vault_has_credential(host, CredentialKey::youtube_api_key);
    const int32_t twitch_id = vault_has_credential(host, CredentialKey::twitch_client_id);
    const int32_t twitch_token = vault_has_credential(host, CredentialKey::twitch_app_access_token);
    const int32_t soundcloud = vault_has_credential(host, CredentialKey::soundcloud_client_id);
    log.infof("Credentials: YouTube=%s, Twitch(id=%s,token=%s), SoundCloud=%s", presence_summary(youtube),
              presence_summary(twitch_id), presence_summary(twitch_token), presence_summary(soundcloud));
    shown += std::string(". Credentials: YouTube key ") + presence_summary(youtube) + ", Twitch client id " +
             presence_summary(twitch_id) + ", Twitch token " + presence_summary(twitch_token) +
             ", SoundCloud client id " + presence_summary(soundcloud);
    // The notice is a warning only when yt-dlp is missing; the state of the credentials does not
    // change the level.
    plugin_notifier(host).tell(shown, d.found ? NoticeLevel::info : NoticeLevel::warn);
}

void cmd_queue_status(HostApi host, RivuloPlugin& plugin) {
    const Logger log = plugin_logger(host);
    const PlayQueue& queue = plugin.play_queue;
    std::string text;
    // The panel's item, as its queue page names it, with why it failed; without
    // a panel nothing plays, and the queue's current item waits for one.
    if (PlayerPanel* panel = plugin.active_panel()) {
        const QueueHead head = panel->playback().queue_head();
        text = queue_head_text(head);
        // Failed and retrying heads add their cause in parentheses when the cause is non-empty.
        const bool failed = head.kind == QueueHead::Kind::failed || head.kind == QueueHead::Kind::retrying;
        if (failed && !head.cause.empty()) text += " (" + head.cause + ")";
        const std::string wait = queue_wait_text(head, queue.upcoming().size());
        if (!wait.empty()) text += ". " + wait;
    } else if (const QueueItem* current = queue.current()) {
        text = std::string(player_texts::kNoMedia) +
               ": no rivulo panel is open (rivulo.open_panel opens one, and its "
               "Play/Pause plays " +
               current->title + ")";
    }
    // The head line is logged on its own and joined to the queue part with ". " only when there is
    // one.
    if (!text.empty()) {
        log.info(text);
        text += ". ";
    }
    const auto& upcoming = queue.upcoming();
    log.infof("Queue: %d upcoming", static_cast<int>(upcoming.size()));
    text += upcoming.empty() ? std::string("Nothing upcoming in the queue")
                             : "Queue: " + count_text(upcoming.size(), "item", "items") + " upcoming";
    // For example, with 14 upcoming, shown is 10, titles 1 to 10 are listed, and ", ..." is
    // appended.
    const size_t shown = std::min(upcoming.size(), kQueueLinesShown);
    for (size_t i = 0; i < shown; ++i) {
        log.infof("  %d. %s", static_cast<int>(i + 1), upcoming[i].title.c_str());
        // The first title follows a colon and later ones a comma, as in "Queue: 2 items upcoming:
        // 1. A, 2. B".
        text += (i == 0 ? ": " : ", ") + std::to_string(i + 1) + ". " + upcoming[i].title;
    }
    if (upcoming.size() > shown) text += ", ...";
    plugin_notifier(host).tell(text, NoticeLevel::info);
}

void cmd_spotify_login(HostApi host, RivuloPlugin& plugin) {
    // A null backend means the bridge did not start.
    if (!plugin.spotify) {
        plugin_notifier(host).tell("Spotify login cannot start: the Spotify bridge did not start (see the log)",
                                   NoticeLevel::error);
        return;
    }
    const Logger log = plugin_logger(host);
    SpotifyBackend& backend = *plugin.spotify;
    // A flow already under way is not started again.
    if (backend.oauth_in_progress()) {
        log.warn("Spotify OAuth flow already in progress \u2014 check your browser");
        plugin_notifier(host).tell("A Spotify login is already under way: finish it in your browser",
                                   NoticeLevel::warn);
        return;
    }
    std::string url;
    std::string error;
    // start_oauth fills url on success and error on failure.
    if (!backend.start_oauth(url, error)) {
        log.errorf("Failed to start Spotify OAuth: %s", error.c_str());
        plugin_notifier(host).tell("Spotify login could not start: " + error, NoticeLevel::error);
        return;
    }
    // The browser is opened only after a successful start, on the URL that start_oauth returned.
    host.open_url(url.c_str());
    log.info("Opened browser for Spotify login \u2014 complete auth there");
    plugin_notifier(host).tell("Spotify login opened in your browser: complete it there", NoticeLevel::info);
}

void cmd_spotify_login_status(HostApi host) {
    const Logger log = plugin_logger(host);
    RivuloPlugin* plugin = active_plugin();
    // Runs through on_host, so it looks up the object itself and treats a missing object like a
    // bridge that did not start.
    if (plugin == nullptr || !plugin->spotify) {
        log.info("Spotify: backend not initialized");
        plugin_notifier(host).tell("Spotify: the bridge did not start (see the log)", NoticeLevel::warn);
        return;
    }
    const bool connected = plugin->spotify->is_connected();
    log.infof("Spotify: %s", connected ? "connected" : "disconnected");
    plugin_notifier(host).tell(
        connected ? "Spotify: connected" : "Spotify: disconnected (log in with rivulo.spotify_login)",
        NoticeLevel::info);
}

void cmd_spotify_logout(HostApi host, RivuloPlugin&) {
    const Logger log = plugin_logger(host);
    // Removes the saved login from the vault only; the running backend is not touched here, hence
    // the note about starting again.
    const Status removed = Vault(host).remove("plugin/spotify", "credentials");
    switch (removed.kind()) {
        case StatusKind::ok:
            log.info("Spotify credentials cleared \u2014 restart to take effect");
            plugin_notifier(host).tell("Spotify login removed: it takes effect when rivulo starts again",
                                       NoticeLevel::info);
            return;
        case StatusKind::missing:
            // As with a key that was never set: already what the person asked for.
            log.info("No saved Spotify credentials; nothing to clear");
            plugin_notifier(host).tell("There was no saved Spotify login: nothing to remove", NoticeLevel::info);
            return;
        case StatusKind::unavailable:
            log.warn("Spotify credentials not cleared: the host cannot delete vault entries");
            plugin_notifier(host).tell("Spotify login not removed: this host cannot delete vault entries",
                                       NoticeLevel::warn);
            return;
        case StatusKind::failed:
            // Only the failed status falls through to the error text below.
            break;
    }
    // The vault's own words say what failed; the status code behind them says nothing to a person.
    std::string why = vault_error_text(host);
    // An empty vault error text is replaced with a stated fallback, so the notice always gives a
    // reason.
    if (why.empty()) why = "the vault gave no reason";
    log.errorf("Failed to clear Spotify credentials: %s", why.c_str());
    plugin_notifier(host).tell("Could not remove the Spotify login from the vault: " + why, NoticeLevel::error);
}

}  // namespace kelvane::plugin::rivulo
