#pragma once
// How one playback session's state moves with its resolves: starting the
// first resolve of an address, a background refresh that leaves what plays
// alone until a new stream is in hand, cancelling the one in flight, the
// outcomes the drain hands back, the frame's expiry check and due retries,
// and the player running out under a refresh or while playing. It owns only
// the two notices said once (a recording kept past its expiry, playback
// ended under a refresh); everything it moves belongs to the parts it was
// given.
#include "plugin_support/logger.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/session/resolve_requests.h"
#include "rivulo/session/retry_schedule.h"
#include "rivulo/session/session_clock.h"
#include "rivulo/session/session_player.h"
#include "rivulo/session/session_status.h"
#include "rivulo/session/variant_choice.h"

namespace kelvane::plugin::rivulo {

// The session's parts the machine moves; all borrowed, and all outlive it.
struct SessionParts {
    const Logger& log;
    const MonotonicClock& clock;
    SessionStatus& status;
    ResolveRequests& requests;
    RetrySchedule& retries;
    SessionPlayer& player;
    VariantChoice& variants;
};

class ResolveMachine {
public:
    explicit ResolveMachine(const SessionParts& parts) : parts_(parts) {}

    // Resolves the address from scratch: idle for an empty one, error
    // without a resolver.
    void start_resolve();
    // Cancels the resolve in flight (resolving or refreshing), so that
    // neither its cancellation nor a result already on its way reaches the session.
    void cancel_running();
    // Starts a background re-resolve of the address; nothing while one runs.
    void refresh(RefreshReason reason);

    // The outcomes of the current resolve (from the drain).
    void on_resolved(const ResolveResult& result);
    void on_resolve_error(const ResolveError& error);

    // The frame's checks, in this order: the soft expiry of what plays
    // (after each check interval of playing time), then a retry whose deadline has passed.
    void check_expiry(double dt_s);
    void retry_when_due();
    // The player stopped by itself: under a refresh it waits for the
    // outcome; while playing it ended or broke off.
    void player_stopped();

private:
    // A refresh entered from `entry` failed or found nothing playable, and
    // the stream it began over still plays: that stream is kept.
    bool keeps_playback(PlaybackState entry) const;

    SessionParts parts_;
    bool expiry_kept_logged_ = false;  // told once per result that a recording keeps playing past its expiry
    bool ended_during_refresh_logged_ = false;
};

}  // namespace kelvane::plugin::rivulo
