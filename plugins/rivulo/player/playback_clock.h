#pragma once
#include <atomic>
#include <cstdint>

#include "rivulo/player/audio_clock.h"

namespace kelvane::plugin::rivulo {

class AudioOutput;

// The playback clock, which the audio drives: the host stream's position
// read through the audio's own timestamps while it flows, else the player's
// own time (no audio, the audio has run dry, or the host cannot report a
// position). It also keeps what the decode thread needs to hold the audio to
// the clock: whether the host is running low or has run dry, and the clock
// and host position that judgement was made on.
//
// The host thread owns the clock and writes those signals once per update;
// the decode thread reads them, and clears the dry signal once it has padded
// a new run of audio to the clock. The audio clock inside is shared: the
// decode thread marks it, the host thread reads the position through it.
class PlaybackClock {
public:
    // The host has run dry when less than this is left of what was written.
    static constexpr double kStarvedS = 0.01;

    // Host thread.
    // The input just opened sends audio in this format.
    void start_audio(int32_t rate, int32_t channels) { audio_.reset(rate, channels); }
    void restart();  // playing from the start
    void pause();    // a paused host drains nothing
    void stop();
    // Advances the clock by a host frame and publishes its judgement of the
    // host's audio to the decode thread; returns the new clock.
    double advance(double dt_s, const AudioOutput& output);
    // As of the last advance, in seconds of media time.
    double position() const { return clock_s_; }
    // Written audio was still to be heard at the last advance.
    bool audio_tail() const { return audio_tail_; }

    // Both threads.
    AudioClock& audio() { return audio_; }
    const AudioClock& audio() const { return audio_; }

    // Decode thread.
    // The host is about to run dry: read on past a full frame queue.
    bool audio_low() const { return audio_low_.load(); }
    // The host has run dry: the next audio starts a new run.
    bool starved() const { return audio_starved_.load(); }
    // A new run now begins at the clock: the host is no longer dry.
    void end_starved() { audio_starved_.store(false); }
    double published_clock() const { return published_clock_s_.load(); }
    // The host position the last starvation judgement was made on.
    double published_position() const { return published_position_s_.load(); }

private:
    // Host thread only.
    double clock_s_ = 0.0;  // the playback clock as of the last update
    double own_s_ = 0.0;    // the player's own time, following the audio while it flows
    double last_position_s_ = -1.0;
    double position_stuck_s_ = 0.0;
    bool audio_tail_ = false;

    AudioClock audio_;
    // Set by the host thread for the decode thread.
    std::atomic<bool> audio_low_{false};
    std::atomic<bool> audio_starved_{false};
    std::atomic<double> published_clock_s_{0.0};
    std::atomic<double> published_position_s_{0.0};
};

}  // namespace kelvane::plugin::rivulo
