#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rivulo/player/audio_backlog.h"

namespace kelvane::plugin::rivulo {

class AudioOutput;
class PlaybackClock;

// Converted audio on its way into the host stream: the backlog the host has
// not taken yet, the silence that puts the first audio of a run at its time
// on the clock, and the count of what the host took (the audio clock's
// written samples). Decode thread only; it writes to the output's stream,
// marks the clock's audio clock and reads the clock's signals.
class AudioFeed {
public:
    AudioFeed(const AudioOutput& output, PlaybackClock& clock) : output_(output), clock_(clock) {}

    // `frames` converted frames (the whole of `samples`) whose first sample
    // belongs at `time_s`; dropped while no host stream exists.
    void write_block(double time_s, int64_t frames, const std::vector<float>& samples);
    // Offers the backlog to the host until it takes nothing more.
    void flush();
    // Waits while more than `limit_floats` wait for the host, for as long as
    // `running` holds and a host stream exists.
    void wait_for_room(size_t limit_floats, const std::atomic<bool>& running);
    size_t backlog() const { return backlog_.size(); }  // floats
    void clear() { backlog_.clear(); }

private:
    void pad_to_clock(double block_time_s);
    bool host_ran_dry() const;
    void queue(const float* samples, size_t count);

    const AudioOutput& output_;
    PlaybackClock& clock_;
    AudioBacklog backlog_;
    std::vector<float> silence_;
};

}  // namespace kelvane::plugin::rivulo
