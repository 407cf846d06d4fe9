/*
 * Keeps a session's state together with the flags that belong to one state. set() clears the
 * end-of-media marker and the early end only when the state really changes, so those survive only
 * while the state stays the stopped that end_of_media entered.
 */
#include "rivulo/session/session_status.h"

namespace kelvane::plugin::rivulo {

void SessionStatus::set(PlaybackState state) {
    if (state != state_) {
        ended_at_end_ = false;
        early_end_.reset();
    }
    state_ = state;
}

void SessionStatus::enter_refresh() {
    before_refresh_ = state_;
    set(PlaybackState::refreshing);
}

std::optional<PlaybackState> SessionStatus::toggle_pause() {
    // Under a refresh the pause flips before_refresh_, so leave_refresh later returns to the
    // toggled state.
    PlaybackState& target = state_ == PlaybackState::refreshing ? before_refresh_ : state_;
    if (target == PlaybackState::playing) {
        target = PlaybackState::paused;
    } else if (target == PlaybackState::paused) {
        target = PlaybackState::playing;
    } else {
        return std::nullopt;
    }
    return target;
}

void SessionStatus::end_of_media(const std::optional<EarlyEnd>& early) {
    set(PlaybackState::stopped);
    // Set after set(stopped): if set ran later and changed the state, it would clear these flags
    // again.
    ended_at_end_ = true;
    early_end_ = early;
}

bool SessionStatus::stop() {
    // Cleared even when already stopped, so a user stop after the media's end forgets that end.
    ended_at_end_ = false;
    early_end_.reset();
    if (state_ == PlaybackState::idle || state_ == PlaybackState::stopped) return false;
    set(PlaybackState::stopped);
    return true;
}

void SessionStatus::fail(ErrorKind kind, const std::string& message, const std::string& detail) {
    // Starts from a fresh error so no field of an earlier error stays behind.
    last_error_ = ResolveError{};
    last_error_.kind = kind;
    last_error_.message = message;
    last_error_.detail = detail;
    set(PlaybackState::error);
}

}  // namespace kelvane::plugin::rivulo
