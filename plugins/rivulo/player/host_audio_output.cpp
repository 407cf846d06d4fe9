/*
 * Wraps one host audio stream handle, where 0 means none: each call checks the handle first, so
 * calls before create() or after release() do nothing.
 */
#include "rivulo/player/host_audio_output.h"

namespace kelvane::plugin::rivulo {

bool HostAudioOutput::can_create() const {
    return host_.offers(&KelvaneHostTable::audio_stream_create);
}

bool HostAudioOutput::has_position() const {
    return stream_ != 0 && host_.offers(&KelvaneHostTable::audio_stream_get_position);
}

void HostAudioOutput::query_format(int32_t& rate, int32_t& channels) const {
    int32_t r = 0, c = 0;
    // No answer, or an answer of 0, leaves both defaults as given.
    if (host_.get_audio_output_format(&r, &c).value_or(0) == 0) return;
    if (r > 0) rate = r;
    if (c > 0) channels = c;
}

bool HostAudioOutput::create() {
    // A second create() keeps the stream already made.
    if (stream_ != 0) return true;
    stream_ = host_.audio_stream_create(1);
    return stream_ != 0;
}

void HostAudioOutput::start() const {
    if (stream_ != 0) host_.audio_stream_start(stream_);
}

void HostAudioOutput::pause() const {
    if (stream_ != 0) host_.audio_stream_pause(stream_);
}

void HostAudioOutput::stop() const {
    if (stream_ != 0) host_.audio_stream_stop(stream_);
}

void HostAudioOutput::set_volume(float volume) const {
    if (stream_ != 0) host_.audio_stream_set_volume(stream_, volume);
}

std::optional<double> HostAudioOutput::position() const {
    if (stream_ == 0) return std::nullopt;
    return host_.audio_stream_get_position(stream_);
}

void HostAudioOutput::release() {
    if (stream_ != 0) {
        host_.audio_stream_flush(stream_);
        host_.audio_stream_destroy(stream_);
    }
    // The handle is cleared even when none was held, so a second release() does nothing.
    stream_ = 0;
}

int32_t HostAudioOutput::write_some(const float* samples, int32_t count) const {
    if (stream_ == 0 || count <= 0) return 0;
    const int32_t accepted = host_.audio_stream_write(stream_, samples, count).value_or(0);
    // A negative answer from the host counts as nothing taken.
    return accepted > 0 ? accepted : 0;
}

}  // namespace kelvane::plugin::rivulo
