/*
 * Maps the host's play position to media time through a queue of marks, each pairing a frame count
 * since reset with the media time of that frame. begin_block appends a mark only at a gap.
 * media_time reads through the latest mark the position has reached and drops older ones. The
 * count of floats the host took is a separate atomic, read without the mutex.
 */
#include "rivulo/player/audio_clock.h"

namespace kelvane::plugin::rivulo {

void AudioClock::reset(int32_t rate, int32_t channels) {
    std::lock_guard lock(mutex_);
    marks_.clear();
    queued_frames_ = 0;
    runs_ = 0;
    written_floats_.store(0);
    // Non-positive values fall back to 48000 and 2, keeping both divisors non-zero.
    rate_ = rate > 0 ? rate : 48000;
    channels_ = channels > 0 ? channels : 2;
}

void AudioClock::begin_block(double time_s, int64_t frames) {
    std::lock_guard lock(mutex_);
    bool new_run = marks_.empty();
    if (!new_run) {
        const Mark& last = marks_.back();
        // At 48000 Hz, with a last mark at frame 0 and 1.0 s and 4800 frames queued, 1.1 s is
        // expected. A block at 1.15 s starts a run, and one at 1.12 s or earlier plays on.
        double expected = last.time_s + static_cast<double>(queued_frames_ - last.frame) / rate_;
        new_run = time_s - expected > kResyncS;
    }
    if (new_run) {
        marks_.push_back({queued_frames_, time_s});
        ++runs_;
    }
    queued_frames_ += frames;
}

void AudioClock::add_written_floats(int64_t floats) {
    written_floats_.fetch_add(floats);
}

bool AudioClock::started() const {
    std::lock_guard lock(mutex_);
    return !marks_.empty();
}

double AudioClock::written_s() const {
    return static_cast<double>(written_frames()) / rate_;
}

std::optional<double> AudioClock::media_time(double position_s) {
    std::lock_guard lock(mutex_);
    if (marks_.empty()) return std::nullopt;
    double frame = position_s * rate_;
    // Runs the position has passed are never read again.
    while (marks_.size() > 1 && static_cast<double>(marks_[1].frame) <= frame) marks_.pop_front();
    const Mark& mark = marks_.front();
    return mark.time_s + (frame - static_cast<double>(mark.frame)) / rate_;
}

std::optional<double> AudioClock::end_time() const {
    std::lock_guard lock(mutex_);
    if (marks_.empty()) return std::nullopt;
    const Mark& last = marks_.back();
    return last.time_s + static_cast<double>(queued_frames_ - last.frame) / rate_;
}

int AudioClock::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

}  // namespace kelvane::plugin::rivulo
