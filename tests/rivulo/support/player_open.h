#pragma once
// A media player's open, begun and waited for: what the host thread takes in
// at a later frame, taken here as soon as the worker has ended. The open ends
// by itself (it gives up after its limit), so the wait is bounded.
#include <chrono>
#include <thread>

#include "rivulo/player/media_player.h"

namespace kelvane::plugin::rivulo::testing {

// True when the input opened (the player is then open and stopped); false
// when it failed, with the player's open_error() saying why.
inline bool open_and_wait(MediaPlayer& player, const MediaOpenRequest& request) {
    player.begin_open(request);
    for (;;) {
        const OpenProgress progress = player.poll_open();
        if (progress != OpenProgress::opening) return progress == OpenProgress::opened;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace kelvane::plugin::rivulo::testing
