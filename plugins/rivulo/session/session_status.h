#pragma once
// What one playback session is doing and the last thing that went wrong:
// its state, the state a background refresh started from (what a failed
// refresh goes back to, and what a pause underneath it changes), whether the
// last stop came from the end of the media, and the last error the panel
// shows. Owns nothing else: neither the player nor the resolves.
#include <optional>
#include <string>

#include "rivulo/model/playback_records.h"
#include "rivulo/session/early_end.h"
#include "rivulo/session/playback_state.h"

namespace kelvane::plugin::rivulo {

class SessionStatus {
public:
    PlaybackState state() const { return state_; }
    // Any change of state also forgets that the last stop was the media's end.
    void set(PlaybackState state);
    // A resolve or a refresh is running.
    bool resolving() const { return state_ == PlaybackState::resolving || state_ == PlaybackState::refreshing; }
    bool playing_or_paused() const { return state_ == PlaybackState::playing || state_ == PlaybackState::paused; }

    // ---- a background refresh ----
    // Remembers the state it starts from and enters refreshing.
    void enter_refresh();
    PlaybackState before_refresh() const { return before_refresh_; }
    // Back to the state the refresh started from.
    void leave_refresh() { set(before_refresh_); }
    // Playing <-> paused on the state a pause belongs to: the state itself,
    // or under a refresh the state it started from (refreshing stays). The
    // new one, or nothing when that state is neither playing nor paused.
    std::optional<PlaybackState> toggle_pause();

    // ---- stops ----
    // The media played to its end: stopped, and stopped_at_end() says so;
    // `early` when that end came well before the length the input names.
    void end_of_media(const std::optional<EarlyEnd>& early = std::nullopt);
    // Where the last end of the media came early; none after any other stop or change of state.
    const std::optional<EarlyEnd>& early_end() const { return early_end_; }
    // A stop by the user: true when the state became stopped (it was
    // neither idle nor stopped).
    bool stop();
    bool stopped_at_end() const { return state_ == PlaybackState::stopped && ended_at_end_; }

    // ---- the last error ----
    const ResolveError& last_error() const { return last_error_; }
    void set_last_error(const ResolveError& error) { last_error_ = error; }
    // A failure of the session's own: the last error becomes one of `kind`
    // with these texts (the other fields as a fresh error has them), and the
    // state error.
    void fail(ErrorKind kind, const std::string& message, const std::string& detail = {});

private:
    PlaybackState state_ = PlaybackState::idle;
    PlaybackState before_refresh_ = PlaybackState::idle;
    bool ended_at_end_ = false;
    std::optional<EarlyEnd> early_end_;
    ResolveError last_error_;
};

}  // namespace kelvane::plugin::rivulo
