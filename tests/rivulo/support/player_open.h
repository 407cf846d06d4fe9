#pragma once
// A media player's open, begun and waited for: what the host thread takes in
// at a later frame, taken here as soon as the worker has ended. The open gives
// up by itself after its limit, well inside the generous wait.
#include "rivulo/player/media_player.h"
#include "tests/support/condition_wait.h"

namespace kelvane::plugin::rivulo::testing {

// True when the input opened (the player is then open and stopped); false
// when it failed, with the player's open_error() saying why, or when the open
// never ended.
inline bool open_and_wait(MediaPlayer& player, const MediaOpenRequest& request) {
    player.begin_open(request);
    OpenProgress progress = OpenProgress::opening;
    const bool ended = test_support::wait_until([&] {
        progress = player.poll_open();
        return progress != OpenProgress::opening;
    });
    return ended && progress == OpenProgress::opened;
}

}  // namespace kelvane::plugin::rivulo::testing
