#include "rivulo/player/host_audio_output.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace kelvane::plugin::rivulo {

bool HostAudioOutput::can_create() const {
    return table() && table()->audio_stream_create;
}

bool HostAudioOutput::has_position() const {
    return stream_ != 0 && table() && table()->audio_stream_get_position;
}

void HostAudioOutput::query_format(int32_t& rate, int32_t& channels) const {
    if (!table() || !table()->get_audio_output_format) return;
    int32_t r = 0, c = 0;
    if (table()->get_audio_output_format(host_, &r, &c) == 0) return;
    if (r > 0) rate = r;
    if (c > 0) channels = c;
}

bool HostAudioOutput::create() {
    if (stream_ != 0) return true;
    if (!can_create()) return false;
    stream_ = table()->audio_stream_create(host_, 1);
    return stream_ != 0;
}

void HostAudioOutput::start() const {
    if (stream_ && table()->audio_stream_start) table()->audio_stream_start(host_, stream_);
}

void HostAudioOutput::pause() const {
    if (stream_ && table()->audio_stream_pause) table()->audio_stream_pause(host_, stream_);
}

void HostAudioOutput::stop() const {
    if (stream_ && table()->audio_stream_stop) table()->audio_stream_stop(host_, stream_);
}

void HostAudioOutput::set_volume(float volume) const {
    if (stream_ && table()->audio_stream_set_volume) table()->audio_stream_set_volume(host_, stream_, volume);
}

std::optional<double> HostAudioOutput::position() const {
    if (!has_position()) return std::nullopt;
    return table()->audio_stream_get_position(host_, stream_);
}

void HostAudioOutput::release() {
    if (!stream_) return;
    if (table()->audio_stream_flush) table()->audio_stream_flush(host_, stream_);
    if (table()->audio_stream_destroy) table()->audio_stream_destroy(host_, stream_);
    stream_ = 0;
}

bool HostAudioOutput::write(const float* samples, size_t count, const std::atomic<bool>& keep_going,
                            const std::function<void(size_t)>& taken) const {
    if (!stream_ || !table() || !table()->audio_stream_write) return false;
    size_t done = 0;
    while (done < count && keep_going.load()) {
        size_t part = std::min(count - done, static_cast<size_t>(std::numeric_limits<int32_t>::max()));
        int32_t accepted = table()->audio_stream_write(host_, stream_, samples + done, static_cast<int32_t>(part));
        if (accepted > 0) {
            // A host that claims more than it was given is taken at its word only up to the block.
            size_t n = std::min(static_cast<size_t>(accepted), part);
            done += n;
            if (taken) taken(n);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return done == count;
}

}  // namespace kelvane::plugin::rivulo
