/*
 * Opens, starts, pauses and sets the volume of the host stream, and turns sound off when no stream
 * can be had. resume and pause do nothing while sound is off.
 */
#include "rivulo/player/audio_output.h"

#include <algorithm>

#include "rivulo/player/diagnostics.h"

namespace kelvane::plugin::rivulo {

void AudioOutput::choose_format() {
    rate_ = 48000;
    channels_ = 2;
    // The host may replace the 48 kHz stereo defaults.
    stream_.query_format(rate_, channels_);
}

void AudioOutput::open() {
    if (!enabled_.load()) return;
    if (!stream_.can_create()) {
        player_diag("Host audio playback API is unavailable");
        enabled_.store(false);
    } else if (!stream_.create()) {
        player_diag("Host audio stream creation failed");
        enabled_.store(false);
    } else {
        stream_.set_volume(volume_);
        stream_.start();
    }
}

void AudioOutput::resume() const {
    if (enabled_.load()) stream_.start();
}

void AudioOutput::pause() const {
    if (enabled_.load()) stream_.pause();
}

void AudioOutput::set_volume(float volume) {
    // The clamped value is also what open later applies.
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    stream_.set_volume(volume_);
}

}  // namespace kelvane::plugin::rivulo
