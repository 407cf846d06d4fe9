/*
 * Puts a playback session's state into words for the person. One function explains why a control
 * found nothing to act on. The other says what a session at rest did last. Both switch on
 * session.state(), and in the refreshing and error states they add the retry phrase from
 * coming_retry() when the session reports one.
 */
#include "rivulo/session/idle_reason.h"

#include "rivulo/session/coming_retry.h"

#include "rivulo/session/playback_session.h"

namespace kelvane::plugin::rivulo {

std::string nothing_playing_reason(const PlaybackSession& session) {
    // Idle, playing and paused leave the switch and get the generic advice after it, as would any
    // state the switch does not name.
    switch (session.state()) {
        case PlaybackState::resolving:
            return "the link is still being resolved: wait until it plays";
        case PlaybackState::refreshing:
            // A link that failed and is tried again: "trying again (2 of 5)".
            if (const std::optional<ComingRetry> retry = session.coming_retry()) {
                return "the link did not play, " + coming_retry_words(*retry) + ": wait until it plays";
            }
            return "the link is being tried again: wait until it plays";
        case PlaybackState::ready:
        case PlaybackState::opening:
            return "the link is still opening: wait until it plays";
        case PlaybackState::stopped:
            return "playback is stopped (rivulo.reload plays the link again)";
        case PlaybackState::error:
            // A pending retry is named before the error message, e.g. "the link did not play,
            // trying again in 8 s (2 of 5): <message>".
            if (const std::optional<ComingRetry> retry = session.coming_retry()) {
                return "the link did not play, " + coming_retry_words(*retry) + ": " + session.last_error().message;
            }
            return "the link did not play: " + session.last_error().message;
        case PlaybackState::idle:
        case PlaybackState::playing:
        case PlaybackState::paused:
            break;
    }
    return "nothing is playing: open a link with rivulo.open_url_clipboard, or play a search result";
}

std::optional<std::string> at_rest_words(const PlaybackSession& session) {
    switch (session.state()) {
        case PlaybackState::idle:
            return std::string("nothing is playing");
        case PlaybackState::stopped:
            // stopped_at_end tells media that played to its end apart from any other stop.
            return std::string(session.stopped_at_end() ? "playback ended" : "playback is stopped");
        case PlaybackState::error:
            // Said until the tries are over: another one comes by itself.
            if (const std::optional<ComingRetry> retry = session.coming_retry()) {
                return "playback failed (" + session.last_error().message + "), " + coming_retry_words(*retry);
            }
            return "playback failed (" + session.last_error().message + ")";
        // Every state not listed above gives no words.
        default:
            return std::nullopt;
    }
}

}  // namespace kelvane::plugin::rivulo
