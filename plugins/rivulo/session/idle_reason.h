#pragma once
// Why a playback session gives a pause, a stop or a reload nothing to act
// on, in words for the person: what the session is doing instead, and what
// to do.
#include <optional>
#include <string>

namespace kelvane::plugin::rivulo {

class PlaybackSession;

// For a session that is neither playing nor paused; its state decides.
std::string nothing_playing_reason(const PlaybackSession& session);
// What a session at rest did last, without what to do ("nothing is playing",
// "the link played to its end", ...); none while it resolves, opens or plays.
std::optional<std::string> at_rest_words(const PlaybackSession& session);

}  // namespace kelvane::plugin::rivulo
