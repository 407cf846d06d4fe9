#pragma once
// The wait before a host frame that keeps a player's decoder ahead of the
// host clock, so that a slow machine changes how long a test takes, not what
// it sees. A decoder that neither gets ahead nor ends fails the test.
#include <cstddef>
#include <memory>

#include "devhost/services/audio_streams.h"
#include "rivulo/player/media_player.h"
#include "tests/support/wait_until.h"

namespace kelvane::plugin::rivulo::testing {

// A tenth of a second of pictures and sound beyond the clock, or as far as
// the player lets the decoder go (a full frame queue or device buffer).
inline bool decoder_ahead(const MediaPlayer& player, const devhost::AudioStreams& streams) {
    const bool frames_full = player.has_video() && player.queued_frames() >= player.queue_limits().max_frames;
    const bool video_ahead = !player.has_video() || player.stats().decoded_until_s >= player.position() + 0.1;
    bool audio_ahead = true;
    if (player.audio_enabled()) {
        const std::shared_ptr<devhost::AudioStream> s = streams.stream(player.audio_stream());
        audio_ahead = !s || s->buffered_frames() >= static_cast<size_t>(0.1 * s->rate()) ||
                      s->buffered_frames() + 4096 >= s->capacity_frames();
    }
    return (video_ahead || frames_full) && audio_ahead;
}

// Waits until the decoder is ahead or has ended; false (the test failed) when
// it is neither within the generous deadline.
inline bool wait_until_decoder_ahead(const MediaPlayer& player, const devhost::AudioStreams& streams) {
    return test_support::wait_or_fail([&] { return !player.decoding() || decoder_ahead(player, streams); },
                                      "the decoder neither got ahead of the clock nor ended");
}

}  // namespace kelvane::plugin::rivulo::testing
