#include "devhost/services/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvane::devhost {

const char* audio_stream_state_name(AudioStreamState state) {
    switch (state) {
        case AudioStreamState::created:
            return "created";
        case AudioStreamState::playing:
            return "playing";
        case AudioStreamState::paused:
            return "paused";
        case AudioStreamState::stopped:
            return "stopped";
    }
    return "?";
}

AudioStream::AudioStream(uint32_t id, int32_t kind, const AudioStreamOptions& options)
    : id_(id),
      kind_(kind),
      options_(options),
      capacity_frames_(static_cast<size_t>(std::max(1.0, std::ceil(options.buffer_s * options.rate)))),
      keep_floats_(static_cast<size_t>(std::max(0.0, options.keep_s * options.rate)) *
                   static_cast<size_t>(options.channels)),
      ring_(capacity_frames_ * static_cast<size_t>(options.channels)) {}

size_t AudioStream::consume_locked(size_t frames) {
    const size_t channels = static_cast<size_t>(options_.channels);
    size_t take = std::min(frames, count_ / channels);
    underrun_frames_ += frames - take;
    size_t floats = take * channels;
    for (size_t i = 0; i < floats && keep_floats_ > 0; ++i) {
        float v = ring_[(head_ + i) % ring_.size()];
        if (kept_.size() < keep_floats_) {
            kept_.push_back(v);
        } else {
            kept_[kept_start_] = v;
            kept_start_ = (kept_start_ + 1) % keep_floats_;
        }
    }
    head_ = (head_ + floats) % ring_.size();
    count_ -= floats;
    consumed_frames_ += take;
    return take;
}

int32_t AudioStream::write(const float* samples, int32_t count) {
    std::lock_guard lock(mutex_);
    if (state_ == AudioStreamState::stopped || count <= 0 || !samples) {
        ++writes_refused_;
        return 0;
    }
    const size_t channels = static_cast<size_t>(options_.channels);
    size_t room = (ring_.size() - count_) / channels * channels;
    size_t take = std::min(static_cast<size_t>(count) / channels * channels, room);
    if (take == 0) {
        ++writes_refused_;
        return 0;
    }
    size_t tail = (head_ + count_) % ring_.size();
    for (size_t i = 0; i < take; ++i) ring_[(tail + i) % ring_.size()] = samples[i];
    count_ += take;
    return static_cast<int32_t>(take);
}

void AudioStream::start() {
    std::lock_guard lock(mutex_);
    state_ = AudioStreamState::playing;
}

void AudioStream::pause() {
    std::lock_guard lock(mutex_);
    if (state_ == AudioStreamState::playing) state_ = AudioStreamState::paused;
}

void AudioStream::stop() {
    std::lock_guard lock(mutex_);
    state_ = AudioStreamState::stopped;
    head_ = count_ = 0;
}

void AudioStream::flush() {
    std::lock_guard lock(mutex_);
    head_ = count_ = 0;
}

void AudioStream::set_volume(float volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume;
}

void AudioStream::set_master_gain(float gain) {
    std::lock_guard lock(mutex_);
    master_gain_ = gain;
}

size_t AudioStream::advance(double seconds) {
    std::lock_guard lock(mutex_);
    if (state_ != AudioStreamState::playing || !(seconds > 0)) return 0;
    carry_frames_ += seconds * options_.rate;
    double whole = std::floor(carry_frames_ + 1e-9);
    carry_frames_ = std::max(0.0, carry_frames_ - whole);
    return consume_locked(static_cast<size_t>(whole));
}

size_t AudioStream::advance_frames(size_t frames) {
    std::lock_guard lock(mutex_);
    if (state_ != AudioStreamState::playing) return 0;
    return consume_locked(frames);
}

double AudioStream::position_s() const {
    std::lock_guard lock(mutex_);
    return static_cast<double>(consumed_frames_) / options_.rate;
}

size_t AudioStream::buffered_frames() const {
    std::lock_guard lock(mutex_);
    return count_ / static_cast<size_t>(options_.channels);
}

uint64_t AudioStream::consumed_frames() const {
    std::lock_guard lock(mutex_);
    return consumed_frames_;
}

uint64_t AudioStream::underrun_frames() const {
    std::lock_guard lock(mutex_);
    return underrun_frames_;
}

AudioStreamState AudioStream::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

float AudioStream::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

float AudioStream::master_gain() const {
    std::lock_guard lock(mutex_);
    return master_gain_;
}

float AudioStream::output_gain() const {
    std::lock_guard lock(mutex_);
    return volume_ * master_gain_;
}

uint64_t AudioStream::writes_refused() const {
    std::lock_guard lock(mutex_);
    return writes_refused_;
}

std::vector<float> AudioStream::consumed() const {
    std::lock_guard lock(mutex_);
    std::vector<float> out;
    out.reserve(kept_.size());
    out.insert(out.end(), kept_.begin() + static_cast<std::ptrdiff_t>(kept_start_), kept_.end());
    out.insert(out.end(), kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(kept_start_));
    return out;
}

std::string AudioStream::describe() const {
    std::lock_guard lock(mutex_);
    char text[192];
    int n = std::snprintf(text, sizeof text, "%d Hz %d ch %s, position %.3f s, buffered %.3f s, volume %.2f",
                          options_.rate, options_.channels, audio_stream_state_name(state_),
                          static_cast<double>(consumed_frames_) / options_.rate,
                          static_cast<double>(count_ / static_cast<size_t>(options_.channels)) / options_.rate,
                          static_cast<double>(volume_));
    if (master_gain_ != 1.0f && n > 0 && static_cast<size_t>(n) < sizeof text) {
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", master %.2f",
                      static_cast<double>(master_gain_));
    }
    return text;
}

}  // namespace kelvane::devhost
