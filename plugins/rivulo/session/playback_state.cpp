/*
 * Maps each PlaybackState to the lowercase name the session's log lines use.
 */
#include "rivulo/session/playback_state.h"

namespace kelvane::plugin::rivulo {

const char* playback_state_name(PlaybackState state) {
    switch (state) {
        case PlaybackState::idle:
            return "idle";
        case PlaybackState::resolving:
            return "resolving";
        case PlaybackState::ready:
            return "ready";
        case PlaybackState::opening:
            return "opening";
        case PlaybackState::playing:
            return "playing";
        case PlaybackState::paused:
            return "paused";
        case PlaybackState::refreshing:
            return "refreshing";
        case PlaybackState::stopped:
            return "stopped";
        case PlaybackState::error:
            return "error";
    }
    // Reached only for a value cast from outside the nine enumerators, since each of them has a
    // case that returns.
    return "unknown";
}

}  // namespace kelvane::plugin::rivulo
