#include "rivulo/session/idle_reason.h"

#include "rivulo/session/playback_session.h"

namespace kelvane::plugin::rivulo {

std::string nothing_playing_reason(const PlaybackSession& session) {
    switch (session.state()) {
        case PlaybackState::resolving:
            return "the link is still being resolved: wait until it plays";
        case PlaybackState::refreshing:
            return "the link is being tried again: wait until it plays";
        case PlaybackState::ready:
        case PlaybackState::opening:
            return "the link is still opening: wait until it plays";
        case PlaybackState::stopped:
            return "playback is stopped (rivulo.reload plays the link again)";
        case PlaybackState::error:
            return "the link did not play: " + session.last_error().message;
        case PlaybackState::idle:
        case PlaybackState::playing:
        case PlaybackState::paused:
            break;
    }
    return "nothing is playing: open a link with rivulo.open_url_clipboard, or play a search result";
}

}  // namespace kelvane::plugin::rivulo
