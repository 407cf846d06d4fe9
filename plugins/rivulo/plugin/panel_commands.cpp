/*
 * Carries out the panel commands on the plug-in object. Each command finds its target through the
 * plug-in's active session, active panel or active search model and calls one operation on it.
 * When the target is missing or the operation returns false, the command shows an info notice that
 * starts with "Nothing to" and gives the reason. Three templates share the missing-target path and
 * the kNoPanel reason, and the search template also turns away a closed search. The clipboard
 * command checks the text and creates a panel when no session is active. It then opens the link
 * through the panel that shows that session, or on the session itself.
 */
#include "rivulo/plugin/panel_commands.h"

#include <optional>
#include <string>

#include "rivulo/model/loggable_address.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/plugin/clipboard_text.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/session/idle_reason.h"

namespace kelvane::plugin::rivulo {
namespace {

// Shared reason for every command whose target lookup comes back null.
constexpr const char* kNoPanel = "no rivulo panel is open (open one with rivulo.open_panel)";

// A command with nothing to act on says so where the person looks.
void nothing_to(HostApi host, const char* what, const std::string& why) {
    // Builds "Nothing to <what>: <why>" at info level; for example, what "stop" with why "playback
    // is stopped already" gives "Nothing to stop: playback is stopped already".
    plugin_notifier(host).tell(std::string("Nothing to ") + what + ": " + why, NoticeLevel::info);
}

template <class Fn>
void on_active_session(HostApi host, RivuloPlugin& plugin, const char* what, Fn fn) {
    // fn runs only with a live session, so callers never handle a null target themselves.
    if (PlaybackSession* session = plugin.active_session()) fn(*session);
    else nothing_to(host, what, kNoPanel);
}

template <class Fn>
void on_active_panel(HostApi host, RivuloPlugin& plugin, const char* what, Fn fn) {
    if (PlayerPanel* panel = plugin.active_panel()) fn(*panel);
    else nothing_to(host, what, kNoPanel);
}

template <class Fn>
void on_open_search(HostApi host, RivuloPlugin& plugin, const char* what, Fn fn) {
    // A null model and a closed search give different reasons: the first means no panel, the
    // second means a panel whose search is not open.
    SearchModel* model = plugin.active_search_model();
    if (model == nullptr) nothing_to(host, what, kNoPanel);
    else if (model->state == SearchState::closed) nothing_to(host, what, "search is not open (run rivulo.search_open)");
    else fn(*model);
}

// The panel that shows `session`; null when none does.
PlayerPanel* panel_of(RivuloPlugin& plugin, const PlaybackSession& session) {
    // Scans in creation order and skips entries whose panel pointer is null, so a session held by
    // no panel yields null.
    for (const auto& entry : plugin.panels) {
        if (entry->session.get() == &session && entry->panel) return entry->panel.get();
    }
    return nullptr;
}

}  // namespace

bool looks_like_url(std::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://") || text.starts_with("www.");
}

void cmd_open_panel(HostApi host, RivuloPlugin& plugin) {
    // A negative result from create_panel means failure; the log gets the error line and the
    // notice points the user to it.
    if (plugin.create_panel() < 0) {
        plugin_logger(host).error("Failed to create rivulo panel");
        plugin_notifier(host).tell("Could not open a rivulo panel: the host refused it (see the log)",
                                   NoticeLevel::error);
    }
}

void cmd_open_url_clipboard(HostApi host, RivuloPlugin& plugin) {
    const Logger log = plugin_logger(host);
    // An empty text and a non-link get separate warnings, so the notice can say which one
    // happened.
    const std::string url = clipboard_trimmed(host);
    if (url.empty()) {
        log.warn("open_url_clipboard: clipboard is empty");
        plugin_notifier(host).tell(
            "Nothing to open: the clipboard is empty. Copy a link (http://, https:// or www.) first",
            NoticeLevel::warn);
        return;
    }
    if (!looks_like_url(url)) {
        log.warn("open_url_clipboard: clipboard text is not a URL");
        plugin_notifier(host).tell(
            "The clipboard holds no link: \"" + loggable_address(url, kLoggedPageAddressBytes) +
                "\" is not a link (one starts with http://, https:// or www.); copy a link first",
            NoticeLevel::warn);
        return;
    }
    // Without an active session a panel is created and its session taken as the newest open one;
    // if none is found after that, the command ends without a notice.
    PlaybackSession* target = plugin.active_session();
    if (target == nullptr) {
        if (plugin.create_panel() < 0) {
            log.error("open_url_clipboard: failed to create panel");
            plugin_notifier(host).tell("Could not open a rivulo panel for the link: the host refused it",
                                       NoticeLevel::error);
            return;
        }
        target = plugin.newest_open_session();
        if (target == nullptr) return;
    }
    log.infof("Opening clipboard URL: %s", loggable_address(url, kLoggedPageAddressBytes).c_str());
    // Through the session's panel, which then shows the link as its own item.
    for (const auto& entry : plugin.panels) {
        if (entry->session.get() == target && entry->panel) {
            entry->panel->playback().open_link(url);
            return;
        }
    }
    target->open_url(url);
}

void cmd_pause_resume(HostApi host, RivuloPlugin& plugin) {
    // A true return from toggle_pause ends the command; every path after it only explains why
    // nothing was paused or resumed.
    on_active_session(host, plugin, "pause or resume", [host, &plugin](PlaybackSession& s) {
        if (s.toggle_pause()) return;
        // The command only pauses and resumes; the panel's Play/Pause also
        // starts the queue's waiting item, and the answer names it as the panel does.
        PlayerPanel* panel = panel_of(plugin, s);
        // A queue item is no link: what played it again is the queue's Prev.
        if (const std::optional<std::string> ended =
                panel != nullptr ? panel->playback().queue_end_words() : std::nullopt) {
            nothing_to(host, "pause or resume", "playback ended: " + *ended);
            return;
        }
        const QueueItem* waiting = panel != nullptr ? panel->playback().play_pause_starts() : nullptr;
        const std::optional<std::string> at_rest = at_rest_words(s);
        // The Play/Pause hint needs both a waiting item and at-rest words; for example, at-rest
        // "Stopped" with waiting title "Song" gives "Nothing to pause or resume: Stopped. The
        // panel's Play/Pause button (or Space) plays Song, ...".
        if (waiting == nullptr || !at_rest) {
            nothing_to(host, "pause or resume", nothing_playing_reason(s));
            return;
        }
        nothing_to(host, "pause or resume",
                   *at_rest + ". The panel's Play/Pause button (or Space) plays " + waiting->title +
                       ", which waits in the queue; rivulo.pause_resume only pauses and resumes what plays");
    });
}

void cmd_stop(HostApi host, RivuloPlugin& plugin) {
    on_active_session(host, plugin, "stop", [host](PlaybackSession& s) {
        // The state is read before stop() so that a false return can tell an already stopped
        // session apart from one with nothing playing.
        const bool was_stopped = s.state() == PlaybackState::stopped;
        if (s.stop()) return;
        nothing_to(host, "stop", was_stopped ? std::string("playback is stopped already") : nothing_playing_reason(s));
    });
}

void cmd_reload(HostApi host, RivuloPlugin& plugin) {
    on_active_session(host, plugin, "reload", [host](PlaybackSession& s) {
        // A false return from reload is reported as no link having been opened in this panel.
        if (!s.reload())
            nothing_to(host, "reload", "no link was opened in this panel (open one with rivulo.open_url_clipboard)");
    });
}

void cmd_quality_cycle(HostApi host, RivuloPlugin& plugin) {
    // The result of cycle_quality is not checked, so with an active session this command never
    // shows a notice.
    on_active_session(host, plugin, "change the quality of", [](PlaybackSession& s) { s.cycle_quality(); });
}

void cmd_search_open(HostApi host, RivuloPlugin& plugin) {
    // With an active panel, open_search runs and no notice follows.
    on_active_panel(host, plugin, "search in", [](PlayerPanel& p) { p.open_search(); });
}

void cmd_search_close(HostApi host, RivuloPlugin& plugin) {
    on_active_panel(host, plugin, "close", [host](PlayerPanel& p) {
        // A false return from close_search is read as search not being open.
        if (!p.close_search()) nothing_to(host, "close", "search is not open (rivulo.search_open opens it)");
    });
}

void cmd_search_provider_cycle(HostApi host, RivuloPlugin& plugin) {
    // The config switch is checked before any lookup, so with search off the command says so even
    // when no panel is open.
    if (!plugin.enable_search) {
        // No key would help, and opening search would not either: the
        // configuration keeps every provider away.
        nothing_to(host, "change the search provider to",
                   "search is off (\"enable_search\" is false in the \"rivulo\" section of config.json). Set it "
                   "to true, or remove the key, and start rivulo again to search");
        return;
    }
    // Captured by value into the lambda; a null service counts as no provider being set up.
    const SearchService* service = plugin.search_service.get();
    on_open_search(host, plugin, "change the search provider of", [host, service](SearchModel& m) {
        if (m.cycle_provider()) return;
        // Tells a single working provider apart from none: the current provider counts only when
        // the service exists and finds it.
        const bool current_set_up = service != nullptr && service->find_provider(m.provider) != nullptr;
        nothing_to(host, "change the search provider to",
                   (current_set_up ? std::string(provider_kind_name(m.provider)) + " is the only search provider set up"
                                   : std::string("no search provider is set up")) +
                       " (rivulo.credentials_status shows which keys the others need)");
    });
}

void cmd_search_live_only_toggle(HostApi host, RivuloPlugin& plugin) {
    // Runs only while search is open in the active panel; there is no notice on success.
    on_open_search(host, plugin, "filter", [](SearchModel& m) { m.toggle_live_only(); });
}

}  // namespace kelvane::plugin::rivulo
