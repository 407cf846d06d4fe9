// The session's states, controls and the handling of finished resolves.
#include "rivulo/session/playback_session.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "plugin_support/utf8_cut.h"
#include "rivulo/model/loggable_address.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/player/media_player.h"

namespace kelvane::plugin::rivulo {

namespace {

// How much of yt-dlp's error output goes into the log.
constexpr size_t kStderrLogBytes = 200;

bool is_playing_or_paused(PlaybackState s) {
    return s == PlaybackState::playing || s == PlaybackState::paused;
}

}  // namespace

PlaybackSession::PlaybackSession(KelvaneHost* host, Resolver* resolver, uint64_t session_id, MonotonicClock clock)
    : PlaybackSession(host, static_cast<ResolveService*>(nullptr), session_id, std::move(clock)) {
    if (resolver != nullptr) {
        own_adapter_ = std::make_unique<ResolverAdapter>(*resolver);
        resolver_ = own_adapter_.get();
    }
}

PlaybackSession::PlaybackSession(KelvaneHost* host, ResolveService* resolver, uint64_t session_id, MonotonicClock clock)
    : host_(host),
      log_(plugin_logger(host).sub("[session " + std::to_string(session_id) + "] ")),
      resolver_(resolver),
      session_id_(session_id),
      clock_(std::move(clock)) {
    if (!clock_) clock_ = steady_now_ns;
}

PlaybackSession::~PlaybackSession() {
    if (player_) player_->stop();
    player_.reset();
}

void PlaybackSession::log(int32_t level, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    log_.vwritef(log_level_from_int(level), format, args);
    va_end(args);
}

int64_t PlaybackSession::now_ns() const {
    return clock_();
}

void PlaybackSession::set_state(PlaybackState state) {
    if (state != state_) ended_at_end_ = false;
    state_ = state;
}

bool PlaybackSession::playback_active() const {
    if (!player_) return false;
    const PlayState p = player_->play_state();
    return p == PlayState::playing || p == PlayState::paused;
}

ResolveRequest PlaybackSession::make_request() const {
    ResolveRequest request;
    request.url = url_;
    request.use_browser_cookies = use_browser_cookies_;
    request.browser_cookie_source = browser_cookie_source_;
    return request;
}

void PlaybackSession::reset_retry_state() {
    retry_count_ = 0;
    retry_delay_s_ = 0;
    retry_deadline_ = 0;
    check_elapsed_s_ = 0;
}

void PlaybackSession::cancel_running_resolve() {
    if ((state_ == PlaybackState::resolving || state_ == PlaybackState::refreshing) && resolver_ != nullptr) {
        resolver_->cancel(session_id_, generation_);
        // The resolver still completes the cancelled request (or has already
        // queued its result): a new generation makes the drain drop either.
        ++generation_;
    }
}

void PlaybackSession::stop_player() {
    if (player_) player_->stop();
}

void PlaybackSession::open_url(const std::string& url) {
    cancel_running_resolve();
    stop_player();
    url_ = url;
    selected_variant_ = -1;
    reset_retry_state();
    log(0, "URL set: %s", logged_url().c_str());
    start_resolve();
}

std::string PlaybackSession::logged_url() const {
    return loggable_address(url_, kLoggedPageAddressBytes);
}

void PlaybackSession::start_resolve() {
    if (url_.empty()) {
        set_state(PlaybackState::idle);
        return;
    }
    if (resolver_ == nullptr) {
        // The panel shows the message: why nothing plays, and what to do.
        last_error_ = ResolveError{};
        last_error_.kind = ErrorKind::resolve_tool_missing;
        last_error_.message = no_resolver_reason_;
        set_state(PlaybackState::error);
        log(2, "No resolver available");
        return;
    }
    ++generation_;
    resolver_->start(make_request(), session_id_, generation_);
    set_state(PlaybackState::resolving);
    log(0, "Resolving (gen %llu): %s", static_cast<unsigned long long>(generation_), logged_url().c_str());
}

void PlaybackSession::reload() {
    if (url_.empty()) return;
    if (is_playing_or_paused(state_)) {
        log(0, "Reload requested (background refresh)");
        reset_retry_state();
        refresh(RefreshReason::manual);
        return;
    }
    log(0, "Reload requested (destructive)");
    cancel_running_resolve();
    stop_player();
    selected_variant_ = -1;
    reset_retry_state();
    log(0, "URL set: %s", logged_url().c_str());
    start_resolve();
}

void PlaybackSession::stop() {
    cancel_running_resolve();
    stop_player();
    reset_retry_state();
    ended_at_end_ = false;
    if (state_ != PlaybackState::idle && state_ != PlaybackState::stopped) {
        set_state(PlaybackState::stopped);
        log(0, "Stopped");
    }
}

void PlaybackSession::toggle_pause() {
    if (!player_) return;
    PlaybackState& target = state_ == PlaybackState::refreshing ? state_before_refresh_ : state_;
    if (target == PlaybackState::playing) {
        player_->pause();
        target = PlaybackState::paused;
    } else if (target == PlaybackState::paused) {
        player_->play();
        target = PlaybackState::playing;
    }
}

void PlaybackSession::set_volume(float volume) {
    volume_ = volume;
    if (player_) player_->set_volume(volume);
}

void PlaybackSession::set_quality_policy(QualityPolicy policy) {
    if (policy == quality_policy_) return;
    const QualityPolicy old = quality_policy_;
    quality_policy_ = policy;
    log(0, "Quality policy changed: %s -> %s", quality_policy_name(old), quality_policy_name(policy));

    const bool can_switch = state_ == PlaybackState::ready || state_ == PlaybackState::playing ||
                            state_ == PlaybackState::paused || state_ == PlaybackState::stopped;
    if (!resolved_.variants.empty() && can_switch) {
        const int32_t index = select_variant(policy);
        if (index == selected_variant_) {
            log(0, "Same variant selected (%d), no reopen needed", index);
        } else if (index >= 0) {
            selected_variant_ = index;
            open_variant(state_ == PlaybackState::paused);
        } else {
            log(1, "No playable variant for policy %s, keeping current", quality_policy_name(policy));
        }
        return;
    }
    if (state_ == PlaybackState::refreshing) {
        log(0, "Policy changed during refresh, will apply when refresh completes");
    }
}

void PlaybackSession::cycle_quality() {
    set_quality_policy(next_quality_policy(quality_policy_));
}

void PlaybackSession::set_cookie_options(bool use_browser_cookies, const std::string& browser_cookie_source) {
    use_browser_cookies_ = use_browser_cookies;
    browser_cookie_source_ = browser_cookie_source;
}

void PlaybackSession::set_display_metadata(const std::string& source_label, const std::string& title,
                                           const std::string& subtitle, const std::string& artwork_url,
                                           const std::string& badge, const std::string& page_uri) {
    source_label_override_ = source_label;
    title_override_ = title;
    subtitle_override_ = subtitle;
    artwork_override_ = artwork_url;
    badge_override_ = badge;
    page_uri_override_ = page_uri;
}

void PlaybackSession::on_resolved(const ResolveResult& result) {
    const PlaybackState entry = state_;
    resolved_ = result;
    expiry_kept_logged_ = false;

    const bool default_in_range =
        resolved_.default_variant >= 0 && static_cast<size_t>(resolved_.default_variant) < resolved_.variants.size();
    const std::string default_label =
        default_in_range ? resolved_.variants[static_cast<size_t>(resolved_.default_variant)].label : "none";
    log(0, "Resolved: \"%s\" \u2014 %zu variants, default: %s%s", resolved_.title.c_str(), resolved_.variants.size(),
        default_label.c_str(), resolved_.is_live ? " [LIVE]" : "");

    selected_variant_ = select_variant(quality_policy_);
    if (selected_variant_ < 0) {
        if (entry == PlaybackState::refreshing && playback_active() && is_playing_or_paused(state_before_refresh_)) {
            log(1, "Refresh found no playable variant, keeping current playback");
            set_state(state_before_refresh_);
            return;
        }
        set_state(PlaybackState::error);
        last_error_ = ResolveError{};
        last_error_.kind = ErrorKind::resolve_failed;
        last_error_.message = "No playable variant found";
        log(2, "No playable variant found (%zu variants, all require dual-input or have no URL)",
            resolved_.variants.size());
        return;
    }
    reset_retry_state();
    set_state(PlaybackState::ready);
    open_variant(entry == PlaybackState::refreshing && state_before_refresh_ == PlaybackState::paused);
}

void PlaybackSession::on_resolve_error(const ResolveError& error) {
    const PlaybackState entry = state_;
    last_error_ = error;
    log(2, "Resolve error (%s): %s", error_kind_name(error.kind), error.message.c_str());
    if (!error.stderr_excerpt.empty()) {
        // yt-dlp names the address it failed on; the cut comes after, so no
        // half of a credential is left where the whole would have been taken out.
        const std::string excerpt(utf8_prefix(loggable_text(error.stderr_excerpt), kStderrLogBytes));
        log(1, "stderr: %s", excerpt.c_str());
    }
    if (entry == PlaybackState::refreshing && playback_active() && is_playing_or_paused(state_before_refresh_)) {
        log(1, "Refresh failed but playback still active, reverting to %s", playback_state_name(state_before_refresh_));
        set_state(state_before_refresh_);
        if (is_retried(error.kind, retry_count_)) schedule_retry(error);
        return;
    }
    set_state(PlaybackState::error);
    if (is_retried(error.kind, retry_count_)) {
        schedule_retry(error);
    } else {
        log(0, "Error is not retryable or max retries reached (%d/%d)", retry_count_, settings_.max_retries);
    }
}

NowPlaying PlaybackSession::now_playing() const {
    NowPlaying n;
    n.source_label = source_label_override_;
    n.title = !title_override_.empty() ? title_override_ : !resolved_.title.empty() ? resolved_.title : url_;
    n.subtitle = !subtitle_override_.empty() ? subtitle_override_ : resolved_.channel;
    n.artwork_url = !artwork_override_.empty() ? artwork_override_ : resolved_.thumbnail;
    n.has_artwork = !n.artwork_url.empty();
    n.page_uri = !page_uri_override_.empty()      ? page_uri_override_
                 : !resolved_.webpage_url.empty() ? resolved_.webpage_url
                                                  : url_;
    n.position_s = position();
    n.duration_s = duration();
    n.is_live = resolved_.is_live;
    n.badge = badge_override_;
    return n;
}

double PlaybackSession::position() const {
    return player_ && player_->is_open() ? player_->position() : 0.0;
}

double PlaybackSession::duration() const {
    return player_ && player_->is_open() ? player_->duration_s() : 0.0;
}

const VideoFrame* PlaybackSession::video_frame() const {
    return player_ && player_->has_frame() ? &player_->current_frame() : nullptr;
}

uint64_t PlaybackSession::video_frame_counter() const {
    return player_ ? player_->presented_frames() : 0;
}

}  // namespace kelvane::plugin::rivulo
