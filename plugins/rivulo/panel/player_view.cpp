// The player panel's view worked out from what it read: pages, search bar,
// the now-playing texts and the transport.
#include "rivulo/panel/player_view.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "rivulo/panel/panel_layout.h"
#include "rivulo/playback/play_queue.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/search/browse_model.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/search_model.h"

namespace kelvane::plugin::rivulo {

namespace {

constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 3600;
constexpr float kPercent = 100.0f;

// The session's item runs or is on its way.
bool session_moves(PlaybackState s) {
    // Paused counts as moving too, through `session_item_runs`, so the panel keeps asking for
    // frames while a session item is paused.
    return s == PlaybackState::resolving || s == PlaybackState::opening || session_item_runs(s);
}

PanelPage page_of(const PlayerViewInputs& in) {
    // The view takes precedence: an open playlist shows its page only in the main view.
    if (in.view == PanelView::search) return PanelPage::search;
    if (in.view == PanelView::queue) return PanelPage::queue;
    if (in.browse != nullptr && in.browse->showing_children) return PanelPage::browse;
    return PanelPage::now_playing;
}

// The dropdown lists the music-streaming provider only when a backend exists and the others only
// when a search model exists, in `kPanelProviderOrder`. The index is the first listed position of
// the wanted provider. If the wanted one is not listed, index 0 is selected, and with a search
// model the model is moved to that first kind, which then decides whether the connect row shows.
void search_bar_view(const PlayerViewInputs& in, PlayerView& view) {
    // Without a search model there is no provider to match, so youtube stands in as the wanted
    // kind.
    const ProviderKind wanted = in.search != nullptr ? in.search->provider : ProviderKind::youtube;
    for (ProviderKind kind : kPanelProviderOrder) {
        const bool listed = kind == ProviderKind::spotify ? in.has_backend : in.search != nullptr;
        if (!listed) continue;
        if (kind == wanted && view.dropdown_index < 0)
            view.dropdown_index = static_cast<int32_t>(view.dropdown_kinds.size());
        view.dropdown_kinds.push_back(kind);
        view.dropdown_items.emplace_back(provider_kind_name(kind));
    }
    ProviderKind provider = wanted;
    if (view.dropdown_index < 0 && !view.dropdown_kinds.empty()) {
        view.dropdown_index = 0;
        if (in.search != nullptr) {
            view.provider_fallback = view.dropdown_kinds.front();
            provider = view.dropdown_kinds.front();
        }
    }
    if (in.search != nullptr) {
        view.has_search = true;
        view.query = in.search->query;
        view.live_only = in.search->live_only;
        view.library_only = in.search->library_only;
    }
    view.connect_shown = in.search != nullptr && provider == ProviderKind::spotify && !in.backend_connected;
}

// A link opened on its own (not from the queue or a list) has no provider
// to name: the session's state stands where the provider would.
bool plays_bare_link(const PlayerViewInputs& in) {
    return in.has_session && in.now_playing.source_label.empty() && in.session_state != PlaybackState::idle &&
           in.session_state != PlaybackState::stopped && in.session_state != PlaybackState::error;
}

// Declared ahead because `status_text` needs it before its definition.
std::string session_state_text(const PlayerViewInputs& in);

// Example: source "YouTube", shuffle on, repeat one and quality "best" give "YouTube  Shuffle On
// Repeat One  best". The trim removes the leading or trailing spaces left when the base text or
// the quality name is empty.
std::string status_text(const PlayerViewInputs& in) {
    std::string status = in.now_playing.source_label;
    // A session that failed is not idle: the subtitle says why.
    if (status.empty()) {
        if (in.has_session && in.session_state == PlaybackState::error) status = player_texts::kFailed;
        else if (plays_bare_link(in)) status = session_state_text(in);
        else status = player_texts::kIdle;
    }
    if (in.queue != nullptr) {
        if (in.queue->shuffle()) status += "  Shuffle On";
        if (in.queue->repeat_mode() == RepeatMode::all) status += "  Repeat All";
        else if (in.queue->repeat_mode() == RepeatMode::one) status += "  Repeat One";
    }
    if (in.has_session) status += "  " + in.quality;
    return trim_ascii_whitespace(status);
}

std::string session_state_text(const PlayerViewInputs& in) {
    switch (in.session_state) {
        case PlaybackState::idle:
            return player_texts::kNoMedia;
        case PlaybackState::resolving:
            return "Resolving media...";
        case PlaybackState::ready:
            return "Ready";
        case PlaybackState::opening:
            return "Opening stream...";
        case PlaybackState::playing:
            return in.session_live ? "Live playback" : "Playing";
        case PlaybackState::paused:
            return "Paused";
        case PlaybackState::refreshing:
            return "Refreshing stream...";
        case PlaybackState::stopped:
            if (const std::optional<EarlyEnd>& early = in.session_early_end) {
                // The file ended, not the recording: the log's "partial file" alone says nothing to the person.
                return "Stopped: the media ended early, at " + format_duration(early->at_s) + " of " +
                       format_duration(early->duration_s) + "; the file " + (early->cut_short ? "is" : "may be") +
                       " cut short";
            }
            return "Stopped";
        case PlaybackState::error:
            return in.session_error;
    }
    // Reached only by a value outside the enumerators, since every case returns.
    return player_texts::kIdle;
}

std::string media_state_text(const PlayerViewInputs& in) {
    if (in.backend_selected) {
        // The backend is named playing or paused only while it reports a track; with no track the
        // connection decides between disconnected and idle.
        if (!in.backend.track_name.empty()) return in.backend.is_playing ? "Spotify playing" : "Spotify paused";
        if (!in.backend_connected) return "Spotify disconnected";
        return player_texts::kIdle;
    }
    return in.has_session ? session_state_text(in) : player_texts::kIdle;
}

void now_playing_view(const PlayerViewInputs& in, PlayerView& view) {
    view.title = in.now_playing.title.empty() ? player_texts::kAppTitle : in.now_playing.title;
    view.subtitle = in.now_playing.subtitle;
    if (view.subtitle.empty()) {
        // The hint to start something stands only where nothing is named:
        // under an item's title it would say that nothing is there.
        if (in.has_session && in.session_state == PlaybackState::error) view.subtitle = in.session_error;
        else if (plays_bare_link(in) && !in.now_playing.page_uri.empty()) view.subtitle = in.now_playing.page_uri;
        else if (in.now_playing.title.empty()) view.subtitle = player_texts::kStartHint;
    }
    view.status = status_text(in);
    view.media_state = media_state_text(in);
}

void transport_view(const PlayerViewInputs& in, PlayerView& view) {
    double position = 0;
    double duration = 0;
    if (in.backend_plays_here) {
        // Example: 90000 ms of 180000 ms become 90 s of 180 s, giving "1:30 / 3:00" and a seek of
        // 0.5.
        position = in.backend.position_ms / kMsPerSecond;
        duration = in.backend.duration_ms / kMsPerSecond;
    } else if (in.has_session) {
        position = in.session_position_s;
        duration = in.session_duration_s;
    }
    const bool live = in.now_playing.is_live;
    // Live items and unknown lengths hide the seek bar and leave `seek` at 0.
    view.seek_shown = !live && duration > 0;
    view.time = format_time_text(position, duration, live);
    if (view.seek_shown) {
        view.seek = clamp_unit(static_cast<float>(position / duration));
    }
    view.volume = in.volume;
    view.volume_text = in.muted ? std::string("Muted")
                                : "Vol " + std::to_string(static_cast<int32_t>(in.volume * kPercent + 0.5f)) + "%";
    if (in.backend_plays_here) view.animate = in.backend_active;
    // A retry's countdown moves too.
    else view.animate = in.has_session && (session_moves(in.session_state) || in.session_retry_coming);
}

}  // namespace

std::string format_duration(double seconds) {
    // Saturated: a bogus duration from a service must not overflow the conversion.
    constexpr double kMaxSeconds = 2147483647.0;
    // Half a second is added before truncation to round to the nearest; negative and NaN inputs
    // become 0. Example: 3725.4 becomes 3725.9, then 3725 s: 1 hour, 62 - 60 = 2 minutes, 5
    // seconds, "1:02:05".
    double rounded = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0) + 0.5;
    if (rounded > kMaxSeconds) rounded = kMaxSeconds;
    const int64_t s = static_cast<int64_t>(rounded);
    const int64_t hours = s / kSecondsPerHour;
    // Minutes are taken from the total minutes less the whole hours, so they stay in 0..59.
    const int64_t minutes = s / kSecondsPerMinute - hours * kSecondsPerMinute;
    const int64_t secs = s % kSecondsPerMinute;
    char text[48];
    if (hours == 0) std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, minutes, secs);
    else std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes, secs);
    return text;
}

std::string format_time_text(double position_s, double duration_s, bool live) {
    if (live) return player_texts::kLive;
    // The negated comparison also treats a NaN duration as unknown, showing the position alone.
    if (!(duration_s > 0)) return format_duration(position_s);
    return format_duration(position_s) + " / " + format_duration(duration_s);
}

float clamp_unit(float value, float if_nan) {
    // NaN is handled first because every comparison inside `std::clamp` is false for it and would
    // pass it through.
    return std::isnan(value) ? if_nan : std::clamp(value, 0.0f, 1.0f);
}

bool session_item_runs(PlaybackState s) {
    return s == PlaybackState::playing || s == PlaybackState::paused || s == PlaybackState::refreshing;
}

bool sidebar_shown(const PlayerViewInputs& in) {
    return in.sidebar_open && !in.compact;
}

PlayerView player_view(const PlayerViewInputs& in) {
    PlayerView view;
    // The lists are the costly part and are built only when due; the panel keeps its last lists
    // otherwise.
    if (in.lists_due) view.lists = player_lists_view(in);
    view.sidebar_shown = sidebar_shown(in);
    view.page = page_of(in);
    view.backend_button_shown = in.has_backend;
    view.browse_buttons_shown = in.has_browse_service;
    search_bar_view(in, view);
    now_playing_view(in, view);
    transport_view(in, view);
    return view;
}

}  // namespace kelvane::plugin::rivulo
