#include "rivulo/player/playback_clock.h"

#include "rivulo/player/audio_output.h"

namespace kelvane::plugin::rivulo {
namespace {

// Below this the decoder reads on past a full frame queue to feed the audio.
constexpr double kLowWaterS = 0.1;
// A host position that stays put this long (of playing time) no longer holds
// back the end of the stream.
constexpr double kStuckS = 1.0;

}  // namespace

void PlaybackClock::restart() {
    clock_s_ = 0.0;
    own_s_ = 0.0;
    published_clock_s_.store(0.0);
    published_position_s_.store(0.0);
    last_position_s_ = -1.0;
    position_stuck_s_ = 0.0;
    audio_tail_ = false;
}

void PlaybackClock::pause() {
    // A paused host drains nothing: that is no reason to read on past a full frame queue.
    audio_low_.store(false);
    audio_starved_.store(false);
}

void PlaybackClock::stop() {
    clock_s_ = 0.0;
    own_s_ = 0.0;
    audio_low_.store(false);
    audio_starved_.store(false);
    published_clock_s_.store(0.0);
    published_position_s_.store(0.0);
}

double PlaybackClock::advance(double dt_s, const AudioOutput& output) {
    if (dt_s > 0) own_s_ += dt_s;
    bool starved = false;
    bool low = false;
    audio_tail_ = false;
    // Without a position entry the own clock stands in: the video keeps its
    // pace while the writes pace the audio.
    const HostAudioOutput& host = output.host_stream();
    if (output.enabled() && host.has_position() && audio_.started()) {
        double position = *host.position();
        published_position_s_.store(position);
        if (position != last_position_s_) {
            last_position_s_ = position;
            position_stuck_s_ = 0.0;
        } else if (dt_s > 0) {
            position_stuck_s_ += dt_s;
        }
        double buffered = audio_.written_s() - position;
        low = buffered < kLowWaterS;
        if (buffered > kStarvedS) {
            if (auto t = audio_.media_time(position)) own_s_ = *t;
            audio_tail_ = position_stuck_s_ < kStuckS;
        } else {
            // Run dry: the own clock goes on from the last audio time, so the
            // video neither freezes nor waits for audio that may never come.
            starved = true;
        }
    }
    audio_low_.store(low);
    audio_starved_.store(starved);
    published_clock_s_.store(own_s_);
    clock_s_ = own_s_;
    return clock_s_;
}

}  // namespace kelvane::plugin::rivulo
