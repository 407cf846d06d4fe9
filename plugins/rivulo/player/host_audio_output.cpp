#include "rivulo/player/host_audio_output.h"

namespace kelvane::plugin::rivulo {

bool HostAudioOutput::can_create() const {
    return table() && table()->audio_stream_create;
}

bool HostAudioOutput::has_position() const {
    return stream_ != 0 && table() && table()->audio_stream_get_position;
}

void HostAudioOutput::query_format(int32_t& rate, int32_t& channels) const {
    const KelvaneHostTable* t = table();
    if (!t || !t->get_audio_output_format) return;
    int32_t r = 0, c = 0;
    if (t->get_audio_output_format(host_, &r, &c) == 0) return;
    if (r > 0) rate = r;
    if (c > 0) channels = c;
}

bool HostAudioOutput::create() {
    if (stream_ != 0) return true;
    const KelvaneHostTable* t = table();
    if (!t || !t->audio_stream_create) return false;
    stream_ = t->audio_stream_create(host_, 1);
    return stream_ != 0;
}

void HostAudioOutput::start() const {
    const KelvaneHostTable* t = table();
    if (stream_ && t && t->audio_stream_start) t->audio_stream_start(host_, stream_);
}

void HostAudioOutput::pause() const {
    const KelvaneHostTable* t = table();
    if (stream_ && t && t->audio_stream_pause) t->audio_stream_pause(host_, stream_);
}

void HostAudioOutput::stop() const {
    const KelvaneHostTable* t = table();
    if (stream_ && t && t->audio_stream_stop) t->audio_stream_stop(host_, stream_);
}

void HostAudioOutput::set_volume(float volume) const {
    const KelvaneHostTable* t = table();
    if (stream_ && t && t->audio_stream_set_volume) t->audio_stream_set_volume(host_, stream_, volume);
}

std::optional<double> HostAudioOutput::position() const {
    const KelvaneHostTable* t = table();
    if (!stream_ || !t || !t->audio_stream_get_position) return std::nullopt;
    return t->audio_stream_get_position(host_, stream_);
}

void HostAudioOutput::release() {
    const KelvaneHostTable* t = table();
    if (stream_ && t) {
        if (t->audio_stream_flush) t->audio_stream_flush(host_, stream_);
        if (t->audio_stream_destroy) t->audio_stream_destroy(host_, stream_);
    }
    stream_ = 0;
}

int32_t HostAudioOutput::write_some(const float* samples, int32_t count) const {
    const KelvaneHostTable* t = table();
    if (!stream_ || !t || !t->audio_stream_write || count <= 0) return 0;
    int32_t accepted = t->audio_stream_write(host_, stream_, samples, count);
    return accepted > 0 ? accepted : 0;
}

}  // namespace kelvane::plugin::rivulo
