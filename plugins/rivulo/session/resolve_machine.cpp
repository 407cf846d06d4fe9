#include "rivulo/session/resolve_machine.h"

#include <algorithm>
#include <optional>
#include <string>

#include "plugin_support/utf8_cut.h"
#include "rivulo/model/loggable_address.h"
#include "rivulo/player/media_player.h"
#include "rivulo/session/open_failure_text.h"

namespace kelvane::plugin::rivulo {

namespace {

// How much of yt-dlp's error output goes into the log.
constexpr size_t kStderrLogBytes = 200;
// A traceback in full, as far as a log line holds it.
constexpr size_t kWholeStderrLogBytes = 900;

bool is_playing_or_paused(PlaybackState s) {
    return s == PlaybackState::playing || s == PlaybackState::paused;
}

// Less than this before the end counts as the end: the last frame and the
// last sound are shown a little before the length the input names.
constexpr double kEndSlackS = 1.0;
constexpr double kEndSlackShare = 0.02;

// Where a recording that ended by itself stopped, when that was well before
// its length (a live stream has none to fall short of).
std::optional<EarlyEnd> early_end_of(const MediaPlayer& player) {
    const double duration = player.duration_s();
    const double at = player.position();
    if (player.live() || duration <= 0) return std::nullopt;
    if (at >= duration - std::max(kEndSlackS, duration * kEndSlackShare)) return std::nullopt;
    return EarlyEnd{at, duration, player.cut_short()};
}

}  // namespace

void ResolveMachine::start_resolve() {
    SessionStatus& status = parts_.status;
    if (parts_.requests.url().empty()) {
        status.set(PlaybackState::idle);
        return;
    }
    if (!parts_.requests.has_resolver()) {
        // The panel shows the message: why nothing plays, and what to do.
        status.fail(ErrorKind::resolve_tool_missing, parts_.requests.no_resolver_reason());
        parts_.log.error("No resolver available");
        return;
    }
    const uint64_t generation = parts_.requests.start();
    status.set(PlaybackState::resolving);
    parts_.log.infof("Resolving (gen %llu): %s", static_cast<unsigned long long>(generation),
                     parts_.requests.logged_url().c_str());
}

void ResolveMachine::cancel_running() {
    if (parts_.status.resolving()) parts_.requests.cancel();
}

void ResolveMachine::refresh(RefreshReason reason) {
    SessionStatus& status = parts_.status;
    const RetrySchedule& retries = parts_.retries;
    if (parts_.requests.url().empty() || !parts_.requests.has_resolver() || status.resolving()) return;
    const bool active = parts_.player.active() && status.playing_or_paused();
    parts_.log.infof("Refresh triggered (reason=%s, retry=%d/%d, backoff=%.1fs, playback_active=%s)",
                     refresh_reason_name(reason), retries.count(), retries.settings().max_retries, retries.delay_s(),
                     active ? "yes" : "no");
    const uint64_t generation = parts_.requests.start();
    status.enter_refresh();
    ended_during_refresh_logged_ = false;
    parts_.log.infof("Refreshing (gen %llu): %s", static_cast<unsigned long long>(generation),
                     parts_.requests.logged_url().c_str());
}

bool ResolveMachine::keeps_playback(PlaybackState entry) const {
    return entry == PlaybackState::refreshing && parts_.player.active() &&
           is_playing_or_paused(parts_.status.before_refresh());
}

void ResolveMachine::on_resolved(const ResolveResult& result) {
    SessionStatus& status = parts_.status;
    const PlaybackState entry = status.state();
    parts_.variants.take(result);
    expiry_kept_logged_ = false;

    if (parts_.variants.selected() < 0) {
        if (keeps_playback(entry)) {
            parts_.log.warn("Refresh found no playable variant, keeping current playback");
            status.leave_refresh();
            return;
        }
        status.fail(ErrorKind::resolve_failed,
                    "No playable variant found: " + no_playable_variant_cause(parts_.variants.resolved().variants));
        parts_.log.errorf("No playable variant found (%zu variants, all require dual-input or have no URL)",
                          parts_.variants.resolved().variants.size());
        return;
    }
    parts_.retries.reset();
    status.set(PlaybackState::ready);
    parts_.variants.open(entry == PlaybackState::refreshing && status.before_refresh() == PlaybackState::paused);
}

void ResolveMachine::on_resolve_error(const ResolveError& error) {
    SessionStatus& status = parts_.status;
    const PlaybackState entry = status.state();
    status.set_last_error(error);
    parts_.log.errorf("Resolve error (%s): %s", error_kind_name(error.kind), error.message.c_str());
    if (!error.stderr_excerpt.empty()) {
        // yt-dlp names the address it failed on; the cut comes after, so no
        // half of a credential is left where the whole would have been taken out.
        // The warning, which the host may show on its terminal, carries yt-dlp's
        // own message, its last line; a traceback before it goes in whole
        // to the lowest level only.
        const std::string said = loggable_text(error.stderr_excerpt);
        const std::string last =
            loggable_text(error.stderr_last_line.empty() ? last_line(error.stderr_excerpt) : error.stderr_last_line);
        parts_.log.warnf("stderr: %s", std::string(utf8_prefix(last, kStderrLogBytes)).c_str());
        if (last_line(said).data() != said.data()) {
            parts_.log.infof("stderr (whole): %s", std::string(utf8_prefix(said, kWholeStderrLogBytes)).c_str());
        }
    }
    if (keeps_playback(entry)) {
        parts_.log.warnf("Refresh failed but playback still active, reverting to %s",
                         playback_state_name(status.before_refresh()));
        status.leave_refresh();
        (void)parts_.retries.schedule_for(error);  // a kind not retried leaves the kept stream as it is
        return;
    }
    status.set(PlaybackState::error);
    if (!parts_.retries.schedule_for(error)) {
        parts_.log.infof("Error is not retryable or max retries reached (%d/%d)", parts_.retries.count(),
                         parts_.retries.settings().max_retries);
    }
}

void ResolveMachine::check_expiry(double dt_s) {
    if (!parts_.status.playing_or_paused() || !parts_.retries.expiry_check_due(dt_s)) return;
    const ResolveResult& resolved = parts_.variants.resolved();
    if (resolved.soft_expiry_at == 0 || parts_.clock() < resolved.soft_expiry_at) return;
    if (resolved.is_live) {
        parts_.log.info("Soft expiry reached, triggering refresh");
        refresh(RefreshReason::expiry);
    } else if (!expiry_kept_logged_) {
        // The player cannot seek: a fresh address would start the recording
        // over. It keeps reading from the address it has.
        expiry_kept_logged_ = true;
        parts_.log.info("Soft expiry reached, not refreshing a recording that plays (it would restart)");
    }
}

void ResolveMachine::retry_when_due() {
    const PlaybackState state = parts_.status.state();
    const bool retries_here =
        state == PlaybackState::error || state == PlaybackState::playing || state == PlaybackState::paused;
    if (retries_here && parts_.retries.take_due()) refresh(RefreshReason::resolve_retry);
}

void ResolveMachine::player_stopped() {
    SessionStatus& status = parts_.status;
    if (status.state() == PlaybackState::refreshing) {
        if (!ended_during_refresh_logged_) {
            ended_during_refresh_logged_ = true;
            parts_.log.info("Playback ended during refresh, waiting for resolve");
        }
        return;
    }
    if (status.state() != PlaybackState::playing) return;
    const MediaPlayer* player = parts_.player.get();
    if (const std::optional<UnplayedEnd> unplayed = player->unplayed_end()) {
        // "Stopped" at once would say nothing of why nothing was seen or heard.
        const std::string cause = unplayed_end_cause(*unplayed, parts_.variants.opened_url());
        status.fail(ErrorKind::playback_decode_failed,
                    "Playback failed: the stream ended before anything played: " + cause);
        parts_.log.errorf(
            "Playback failed: the input ended before anything played (seekable: %s, read error: %s, "
            "unread video: %s)",
            unplayed->seekable ? "yes" : "no", unplayed->read_error.empty() ? "none" : unplayed->read_error.c_str(),
            unplayed->unread_video.empty() ? "none" : unplayed->unread_video.c_str());
        return;
    }
    if (player->stream_end() == StreamEnd::read_error) {
        // The input broke off: that is no end of the media.
        const std::string reason = player->read_error();
        status.fail(ErrorKind::playback_decode_failed, "Playback failed: the stream broke off", reason);
        parts_.log.errorf("Playback failed (read error: %s)", reason.c_str());
        return;
    }
    const std::optional<EarlyEnd> early = early_end_of(*player);
    status.end_of_media(early);
    parts_.log.info("Playback ended (end of stream)");
    if (early) {
        parts_.log.warnf("The media ended early, at %.1f s of %.1f s: the file %s cut short", early->at_s,
                         early->duration_s, early->cut_short ? "is" : "may be");
    }
}

}  // namespace kelvane::plugin::rivulo
