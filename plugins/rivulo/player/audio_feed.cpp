#include "rivulo/player/audio_feed.h"

#include <chrono>
#include <thread>

#include "rivulo/player/audio_output.h"
#include "rivulo/player/playback_clock.h"

namespace kelvane::plugin::rivulo {
namespace {

// Longer gaps are not bridged with silence: the clock moves on to the audio.
constexpr double kMaxPadS = 10.0;

}  // namespace

void AudioFeed::write_block(double time_s, int64_t frames, const std::vector<float>& samples) {
    if (!output_.stream()) return;  // converted while no host stream exists: dropped
    pad_to_clock(time_s);
    clock_.audio().begin_block(time_s, frames);
    queue(samples.data(), samples.size());
}

void AudioFeed::queue(const float* samples, size_t count) {
    backlog_.append(samples, count);
    flush();
}

void AudioFeed::flush() {
    if (backlog_.empty()) return;
    const HostAudioOutput& host = output_.host_stream();
    size_t taken =
        backlog_.flush([&host](const float* samples, int32_t count) { return host.write_some(samples, count); });
    if (taken > 0) clock_.audio().add_written_floats(static_cast<int64_t>(taken));
}

void AudioFeed::wait_for_room(size_t limit_floats, const std::atomic<bool>& running) {
    // A full host buffer is no error: it is offered again every millisecond
    // for as long as the thread runs (stop ends the wait at once).
    flush();
    while (running.load() && backlog_.size() > limit_floats && output_.stream()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        flush();
    }
}

bool AudioFeed::host_ran_dry() const {
    // The update thread judges from a count that trails each write by a
    // moment, so it can see a full host as dry; silence queued then would
    // sit in the middle of the sound. Here, where writes are made and
    // counted, the count is exact: the host was dry only if everything
    // written by now had been played at the position it judged from.
    if (!backlog_.empty()) return false;
    return clock_.audio().written_s() - clock_.published_position() <= PlaybackClock::kStarvedS;
}

void AudioFeed::pad_to_clock(double block_time_s) {
    // Audio that starts a run (the first, or the first after the host ran
    // dry) may belong later than the clock shows: audio starting seconds
    // after the video, or coming back after a gap. Silence up to its time
    // keeps it there; played at once it would pull the clock ahead and skip
    // the pictures in between.
    if (clock_.audio().started() && (!clock_.starved() || !host_ran_dry())) return;
    double clock_s = clock_.published_clock();
    double lead_s = block_time_s - clock_s;
    if (lead_s <= AudioClock::kResyncS || lead_s > kMaxPadS) return;
    auto frames = static_cast<int64_t>(lead_s * output_.rate());
    clock_.audio().begin_block(clock_s, frames);
    silence_.assign(static_cast<size_t>(frames) * static_cast<size_t>(output_.channels()), 0.0f);
    queue(silence_.data(), silence_.size());
    silence_.clear();
    // The run now begins at the clock: the host is no longer dry.
    clock_.end_starved();
}

}  // namespace kelvane::plugin::rivulo
