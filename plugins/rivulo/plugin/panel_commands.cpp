#include "rivulo/plugin/panel_commands.h"

#include <string>

#include "rivulo/model/loggable_address.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/plugin/clipboard_text.h"

namespace kelvane::plugin::rivulo {
namespace {

template <class Fn>
void on_active_session(RivuloPlugin& plugin, Fn fn) {
    if (PlaybackSession* session = plugin.active_session()) fn(*session);
}

template <class Fn>
void on_active_panel(RivuloPlugin& plugin, Fn fn) {
    if (PlayerPanel* panel = plugin.active_panel()) fn(*panel);
}

template <class Fn>
void on_open_search(RivuloPlugin& plugin, Fn fn) {
    SearchModel* model = plugin.active_search_model();
    if (model != nullptr && model->state != SearchState::closed) fn(*model);
}

}  // namespace

bool looks_like_url(std::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://") || text.starts_with("www.");
}

void cmd_open_panel(HostApi host, RivuloPlugin& plugin) {
    if (plugin.create_panel() < 0) plugin_logger(host).error("Failed to create rivulo panel");
}

void cmd_open_url_clipboard(HostApi host, RivuloPlugin& plugin) {
    const Logger log = plugin_logger(host);
    const std::string url = clipboard_trimmed(host);
    if (url.empty()) {
        log.warn("open_url_clipboard: clipboard is empty");
        return;
    }
    if (!looks_like_url(url)) {
        log.warn("open_url_clipboard: clipboard text is not a URL");
        return;
    }
    PlaybackSession* target = plugin.active_session();
    if (target == nullptr) {
        if (plugin.create_panel() < 0) {
            log.error("open_url_clipboard: failed to create panel");
            return;
        }
        target = plugin.newest_open_session();
        if (target == nullptr) return;
    }
    log.infof("Opening clipboard URL: %s", loggable_address(url, kLoggedPageAddressBytes).c_str());
    target->open_url(url);
}

void cmd_pause_resume(RivuloPlugin& plugin) {
    on_active_session(plugin, [](PlaybackSession& s) { s.toggle_pause(); });
}

void cmd_stop(RivuloPlugin& plugin) {
    on_active_session(plugin, [](PlaybackSession& s) { s.stop(); });
}

void cmd_reload(RivuloPlugin& plugin) {
    on_active_session(plugin, [](PlaybackSession& s) { s.reload(); });
}

void cmd_quality_cycle(RivuloPlugin& plugin) {
    on_active_session(plugin, [](PlaybackSession& s) { s.cycle_quality(); });
}

void cmd_search_open(RivuloPlugin& plugin) {
    on_active_panel(plugin, [](PlayerPanel& p) { p.open_search(); });
}

void cmd_search_close(RivuloPlugin& plugin) {
    on_active_panel(plugin, [](PlayerPanel& p) { p.close_search(); });
}

void cmd_search_provider_cycle(RivuloPlugin& plugin) {
    on_open_search(plugin, [](SearchModel& m) { m.cycle_provider(); });
}

void cmd_search_live_only_toggle(RivuloPlugin& plugin) {
    on_open_search(plugin, [](SearchModel& m) { m.toggle_live_only(); });
}

}  // namespace kelvane::plugin::rivulo
