#pragma once
// Opening one input off the host thread: a worker opens and probes the
// address, chooses the streams and sets up their decoders and converters,
// and hands the input over whole, or why it cannot play. A server that never
// answers holds only that worker, never the host thread, and for no longer
// than kStreamOpenLimit.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "rivulo/model/playback_records.h"
#include "rivulo/player/media_input.h"
#include "rivulo/player/media_open_error.h"

namespace kelvane::plugin::rivulo {

// How long an open may take, from its start to an input ready to play
// (connecting, the server's answer, probing the streams): FFmpeg's own read
// time-out bounds each wait, this bounds them all together.
inline constexpr std::chrono::seconds kStreamOpenLimit{15};

// What the worker needs, all taken on the host thread before it starts.
struct InputOpenSettings {
    MediaOpenRequest request;
    // The format the audio is converted to, as the host's output asked.
    int32_t audio_rate = 48000;
    int32_t audio_channels = 2;
    // The host can give an audio stream: an input with sound alone can play.
    bool audio_output = false;
    std::chrono::steady_clock::duration limit = kStreamOpenLimit;
};

// What the worker hands over.
struct OpenedInput {
    uint64_t number = 0;  // the open it answers
    // Open and set up, every unused stream discarded; null when it failed.
    std::unique_ptr<MediaInput> input;
    bool audio = false;    // its sound can be played
    MediaOpenError error;  // kind none when `input` is there
};

// Runs on the worker: opens the settings' input, giving up once `cancel` is
// set or the limit has passed. The diagnostics go to the player's log.
OpenedInput open_input(const InputOpenSettings& settings, const std::atomic<bool>& cancel);

}  // namespace kelvane::plugin::rivulo
