/*
 * Holds the resolved result and the selected variant for one session and carries an open through
 * the player. take() stores and logs a result and selects for the current policy. open() checks
 * the index and the address, records the pending open and starts the player's open. follow_open(),
 * run each frame, turns the outcome into paused, playing or error. set_policy() reselects, and
 * reopens only in states where a stream is in hand or opening. Status and player are borrowed, so
 * every change is shared with the session.
 */
#include "rivulo/session/variant_choice.h"

#include "plugin_support/utf8_cut.h"
#include "rivulo/model/loggable_address.h"
#include "rivulo/session/media_address.h"
#include "rivulo/session/open_failure_text.h"
#include "rivulo/session/variant_selection.h"

namespace kelvane::plugin::rivulo {

namespace {

// How much of a refused scheme the log shows (it comes from outside).
constexpr size_t kLoggedSchemeBytes = 32;

}  // namespace

void VariantChoice::take(const ResolveResult& result) {
    resolved_ = result;
    // The default index may be negative or beyond the list; the log then shows "none".
    const bool default_in_range =
        resolved_.default_variant >= 0 && static_cast<size_t>(resolved_.default_variant) < resolved_.variants.size();
    const std::string default_label =
        default_in_range ? resolved_.variants[static_cast<size_t>(resolved_.default_variant)].label : "none";
    log_.infof("Resolved: \"%s\" \u2014 %zu variants, default: %s%s", resolved_.title.c_str(),
               resolved_.variants.size(), default_label.c_str(), resolved_.is_live ? " [LIVE]" : "");
    // Left at -1 when no variant is playable.
    selected_ = select(policy_);
}

int32_t VariantChoice::select(QualityPolicy policy) const {
    return select_variant(
        resolved_.variants, resolved_.default_variant, policy,
        [this](int32_t level, const char* text) { log_.writef(log_level_from_int(level), "%s", text); });
}

void VariantChoice::set_policy(QualityPolicy policy) {
    if (policy == policy_) return;
    const QualityPolicy old = policy_;
    policy_ = policy;
    log_.infof("Quality policy changed: %s -> %s", quality_policy_name(old), quality_policy_name(policy));

    const PlaybackState state = status_.state();
    // Idle, resolving, refreshing and error are excluded, so no reopen happens there.
    const bool can_switch = state == PlaybackState::ready || state == PlaybackState::opening ||
                            state == PlaybackState::playing || state == PlaybackState::paused ||
                            state == PlaybackState::stopped;
    if (!resolved_.variants.empty() && can_switch) {
        const int32_t index = select(policy);
        // Selecting the same index keeps the current stream untouched.
        if (index == selected_) {
            log_.infof("Same variant selected (%d), no reopen needed", index);
        } else if (index >= 0) {
            selected_ = index;
            // Pause carries over: a paused stream, or an open that was to start paused, reopens
            // paused.
            open(state == PlaybackState::paused || (state == PlaybackState::opening && pending_.start_paused));
        } else {
            // A -1 selection leaves selected_ and the playing stream as they were.
            log_.warnf("No playable variant for policy %s, keeping current", quality_policy_name(policy));
        }
        return;
    }
    // Nothing is selected now; a refresh that completes through take() selects with policy_, which
    // already holds the new policy.
    if (state == PlaybackState::refreshing) {
        log_.info("Policy changed during refresh, will apply when refresh completes");
    }
}

void VariantChoice::refuse(const std::string& url) {
    // Stops the previous stream so nothing keeps playing under the error state.
    player_.stop();
    // The scheme comes from outside, so it is cut to 32 bytes on a character boundary before it is
    // shown.
    const std::string scheme(utf8_prefix(media_address_scheme(url), kLoggedSchemeBytes));
    status_.fail(ErrorKind::playback_open_failed, "Media address refused: only http and https are played",
                 "scheme \"" + scheme + "\"");
    log_.errorf("Refused media address with scheme \"%s\": only http and https are played", scheme.c_str());
}

void VariantChoice::open(bool start_paused) {
    // A -1 or stale index ends in error without touching the player.
    if (selected_ < 0 || static_cast<size_t>(selected_) >= resolved_.variants.size()) {
        status_.set(PlaybackState::error);
        log_.errorf("Invalid variant index %d", selected_);
        return;
    }
    const StreamVariant& variant = resolved_.variants[static_cast<size_t>(selected_)];
    const MediaOpenRequest request = make_media_open_request(variant, resolved_.title);
    // The log gets the shortened address, never the raw URL.
    const std::string shown_address = loggable_address(request.url);
    log_.infof("Opening variant: %s (%dx%d) via %s", variant.label.c_str(), variant.width, variant.height,
               shown_address.c_str());
    if (!media_address_allowed(request.url)) {
        refuse(request.url);
        return;
    }

    // Opening is set before the player starts, because follow_open accepts an outcome only in this
    // state. opened_url_ is kept to explain a failure.
    status_.set(PlaybackState::opening);
    opened_url_ = request.url;
    pending_ = PendingOpen{start_paused, variant.label, variant.is_live, shown_address};
    player_.begin_open(request);
}

void VariantChoice::follow_open() {
    // Polled every frame, whatever the state, so the player also gets through opens that were
    // cancelled.
    const OpenProgress progress = player_.poll_open();
    // Only an open this choice started ends the opening state; a stop or
    // another address has cancelled any other.
    if (status_.state() != PlaybackState::opening) return;
    if (progress == OpenProgress::failed) {
        const std::string cause = media_open_cause(player_.open_error(), opened_url_);
        status_.fail(ErrorKind::playback_open_failed, "Failed to open media stream: " + cause);
        log_.errorf("MediaPlayer open failed: %s", pending_.shown_address.c_str());
        return;
    }
    // Still in progress: wait for a later frame.
    if (progress != OpenProgress::opened) return;
    player_.start(pending_.start_paused);
    const char* live = pending_.live ? " [LIVE]" : "";
    if (pending_.start_paused) {
        status_.set(PlaybackState::paused);
        log_.infof("Playback started (paused): \"%s\" [%s]%s", resolved_.title.c_str(), pending_.label.c_str(), live);
    } else {
        status_.set(PlaybackState::playing);
        log_.infof("Playback started: \"%s\" [%s]%s", resolved_.title.c_str(), pending_.label.c_str(), live);
    }
}

}  // namespace kelvane::plugin::rivulo
