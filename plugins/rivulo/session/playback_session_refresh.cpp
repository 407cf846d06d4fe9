// The session's frame step, background refresh, retries, variant choice and
// the opening of the chosen variant.
#include <algorithm>
#include <string>

#include "plugin_support/utf8_cut.h"
#include "rivulo/model/loggable_address.h"
#include "rivulo/player/media_player.h"
#include "rivulo/session/media_address.h"
#include "rivulo/session/playback_session.h"
#include "rivulo/session/variant_selection.h"

namespace kelvane::plugin::rivulo {

namespace {

// The player never steps further than this in one go, so a long host frame
// (a hitch, a debugger) does not skip a burst of frames at once.
constexpr double kMaxPlayerStepS = 0.05;
// How much of a refused scheme the log shows (it comes from outside).
constexpr size_t kLoggedSchemeBytes = 32;

}  // namespace

// Runs once per host frame in a fixed order: the expiry check of what plays, then a retry whose
// deadline has passed, then one step of the player.
void PlaybackSession::update(double dt_s) {
    if (state_ == PlaybackState::playing || state_ == PlaybackState::paused) {
        // Playing time collects only while playing or paused, so an interval of 5 s is five
        // seconds of playback, not of refresh or error time.
        check_elapsed_s_ += dt_s;
        if (check_elapsed_s_ >= settings_.check_interval_s) {
            check_elapsed_s_ = 0;
            // No expiry refresh while a retry is scheduled (retry_count_ above 0), and a
            // soft_expiry_at of 0 means the result named no expiry.
            if (settings_.auto_refresh && retry_count_ <= 0 && resolved_.soft_expiry_at != 0 &&
                now_ns() >= resolved_.soft_expiry_at) {
                if (resolved_.is_live) {
                    log(0, "Soft expiry reached, triggering refresh");
                    refresh(RefreshReason::expiry);
                } else if (!expiry_kept_logged_) {
                    // The player cannot seek: a fresh address would start the
                    // recording over. It keeps reading from the address it has.
                    expiry_kept_logged_ = true;
                    log(0, "Soft expiry reached, not refreshing a recording that plays (it would restart)");
                }
            }
        }
    }

    // A due retry fires from the error state as well as while a kept stream still plays; clearing
    // the deadline first makes it fire once.
    if ((state_ == PlaybackState::error || state_ == PlaybackState::playing || state_ == PlaybackState::paused) &&
        retry_count_ > 0 && retry_deadline_ != 0 && now_ns() >= retry_deadline_) {
        retry_deadline_ = 0;
        refresh(RefreshReason::resolve_retry);
    }

    if ((state_ == PlaybackState::playing || state_ == PlaybackState::refreshing) && player_) {
        // A hitch of 0.2 s steps the player by only 0.05 s in this frame.
        player_->update(std::min(dt_s, kMaxPlayerStepS));
        // The player stopping on its own is handled only after this step and only in the states
        // that step it.
        if (player_->play_state() == PlayState::stopped) after_player_stopped();
    }
}

void PlaybackSession::after_player_stopped() {
    // While a refresh runs, a stopped player only waits for the resolve outcome; the note is
    // logged once per refresh, since refresh clears the flag.
    if (state_ == PlaybackState::refreshing) {
        if (!ended_during_refresh_logged_) {
            ended_during_refresh_logged_ = true;
            log(0, "Playback ended during refresh, waiting for resolve");
        }
        return;
    }
    // Only a stop while playing counts as an end or a failure; in any other state nothing changes.
    if (state_ != PlaybackState::playing) return;
    if (player_->stream_end() == StreamEnd::read_error) {
        // The input broke off: that is no end of the media.
        const std::string reason = player_->read_error();
        last_error_ = ResolveError{};
        last_error_.kind = ErrorKind::playback_decode_failed;
        last_error_.message = "Playback failed: the stream broke off";
        last_error_.detail = reason;
        set_state(PlaybackState::error);
        log(2, "Playback failed (read error: %s)", reason.c_str());
        return;
    }
    // ended_at_end_ marks a natural end of the media, which the read-error branch above never
    // sets.
    set_state(PlaybackState::stopped);
    ended_at_end_ = true;
    log(0, "Playback ended (end of stream)");
}

void PlaybackSession::refresh(RefreshReason reason) {
    // Without an address or a resolver there is nothing to send, and a resolve already in flight
    // is never doubled.
    if (url_.empty() || resolver_ == nullptr) return;
    if (state_ == PlaybackState::resolving || state_ == PlaybackState::refreshing) return;
    const bool active = playback_active() && (state_ == PlaybackState::playing || state_ == PlaybackState::paused);
    log(0, "Refresh triggered (reason=%s, retry=%d/%d, backoff=%.1fs, playback_active=%s)", refresh_reason_name(reason),
        retry_count_, settings_.max_retries, retry_delay_s_, active ? "yes" : "no");
    // Each refresh sends under a new generation, the key passed to the resolver with the session
    // id.
    ++generation_;
    // The state is saved before set_state moves to refreshing, so the state playback was in can be
    // returned to later.
    state_before_refresh_ = state_;
    resolver_->start(make_request(), session_id_, generation_);
    set_state(PlaybackState::refreshing);
    ended_during_refresh_logged_ = false;
    log(0, "Refreshing (gen %llu): %s", static_cast<unsigned long long>(generation_), logged_url().c_str());
}

void PlaybackSession::schedule_retry(const ResolveError& error) {
    // Once the limit is reached nothing changes: no count, no delay, no deadline.
    if (retry_count_ >= settings_.max_retries) {
        log(0, "Retries exhausted (%d/%d), not scheduling another", retry_count_, settings_.max_retries);
        return;
    }
    ++retry_count_;
    // With the default settings retry 1 waits 4 s, retry 2 waits 8 s, and retry 5 reaches 64 s,
    // which the cap turns into 60 s.
    const double delay = backoff_delay_s(settings_, retry_count_);
    retry_delay_s_ = delay;
    // The delay is cut to whole milliseconds and then made nanoseconds: 4.0 s becomes 4000 ms and
    // 4,000,000,000 ns past now.
    const auto delay_ms = static_cast<int64_t>(delay * 1000.0);
    retry_deadline_ = now_ns() + delay_ms * 1000000;
    log(0, "Scheduling retry %d/%d in %.1fs (error: %s)", retry_count_, settings_.max_retries, delay,
        error_kind_name(error.kind));
}

// The choice itself is made by the free select_variant over the resolved variants and default; its
// messages go to the session log at the level it gives.
int32_t PlaybackSession::select_variant(QualityPolicy policy) {
    return rivulo::select_variant(resolved_.variants, resolved_.default_variant, policy,
                                  [this](int32_t level, const char* text) { log(level, "%s", text); });
}

void PlaybackSession::refuse_media_address(const std::string& url) {
    // The player is stopped first, so nothing keeps playing under the error state.
    stop_player();
    // The scheme is cut to at most kLoggedSchemeBytes by utf8_prefix before it reaches the error
    // detail and the log.
    const std::string scheme(utf8_prefix(media_address_scheme(url), kLoggedSchemeBytes));
    last_error_ = ResolveError{};
    last_error_.kind = ErrorKind::playback_open_failed;
    last_error_.message = "Media address refused: only http and https are played";
    last_error_.detail = "scheme \"" + scheme + "\"";
    set_state(PlaybackState::error);
    log(2, "Refused media address with scheme \"%s\": only http and https are played", scheme.c_str());
}

void PlaybackSession::open_variant(bool start_paused) {
    // A negative index (nothing chosen) or one past the end of the variants ends in the error
    // state before anything is opened.
    if (selected_variant_ < 0 || static_cast<size_t>(selected_variant_) >= resolved_.variants.size()) {
        set_state(PlaybackState::error);
        log(2, "Invalid variant index %d", selected_variant_);
        return;
    }
    const StreamVariant& variant = resolved_.variants[static_cast<size_t>(selected_variant_)];
    const MediaOpenRequest request = make_media_open_request(variant, resolved_.title);
    const std::string shown_address = loggable_address(request.url);
    log(0, "Opening variant: %s (%dx%d) via %s", variant.label.c_str(), variant.width, variant.height,
        shown_address.c_str());
    // The address is checked before the state becomes opening and before the player is touched.
    if (!media_address_allowed(request.url)) {
        refuse_media_address(request.url);
        return;
    }

    set_state(PlaybackState::opening);
    // An existing player is stopped and reused; only the first open creates one.
    if (player_) {
        player_->stop();
    } else {
        player_ = std::make_unique<MediaPlayer>();
    }
    // Host and volume are applied on every open, so a new player and a reused one start alike.
    player_->set_host(host_);
    player_->set_volume(volume_);
    if (!player_->open(request)) {
        last_error_ = ResolveError{};
        last_error_.kind = ErrorKind::playback_open_failed;
        last_error_.message = "Failed to open media stream";
        set_state(PlaybackState::error);
        log(2, "MediaPlayer open failed: %s", shown_address.c_str());
        return;
    }
    player_->play();
    const char* live = variant.is_live ? " [LIVE]" : "";
    // A paused start still calls play first and then pause, ending in the paused state.
    if (start_paused) {
        player_->pause();
        set_state(PlaybackState::paused);
        log(0, "Playback started (paused): \"%s\" [%s]%s", resolved_.title.c_str(), variant.label.c_str(), live);
    } else {
        set_state(PlaybackState::playing);
        log(0, "Playback started: \"%s\" [%s]%s", resolved_.title.c_str(), variant.label.c_str(), live);
    }
}

}  // namespace kelvane::plugin::rivulo
