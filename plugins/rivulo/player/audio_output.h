#pragma once
#include <atomic>
#include <cstdint>

#include "kelvane/plugin_api.h"
#include "rivulo/player/host_audio_output.h"

namespace kelvane::plugin::rivulo {

// The player's sound: the host audio stream, whether sound plays at all (an
// input without usable audio, or a host that gives no stream, plays none),
// the volume and the format the audio is converted to.
//
// The host thread creates, starts, pauses and releases the stream, and sets
// the format and whether sound plays while no decode thread runs; the decode
// thread only writes to the stream and reads the format and whether sound
// plays.
class AudioOutput {
public:
    // The host whose audio streams are used; null for no audio output.
    void set_host(KelvaneHost* host) { stream_.set_host(host); }

    // 48 kHz stereo, unless the host reports its own output format.
    void choose_format();
    int32_t rate() const { return rate_; }
    int32_t channels() const { return channels_; }

    void set_enabled(bool enabled) { enabled_.store(enabled); }
    bool enabled() const { return enabled_.load(); }
    bool can_create() const { return stream_.can_create(); }

    // Playing from the start: the stream is created at the volume and
    // started; sound goes off (with the diagnostic written) when the host
    // has no stream to give.
    void open();
    void resume() const;  // playing again after a pause
    void pause() const;
    // Stops the stream; the host's stop may release a write the decode thread waits in.
    void stop() const { stream_.stop(); }
    // Only once no write can run.
    void release() { stream_.release(); }

    void set_volume(float volume);  // clamped to 0..1
    float volume() const { return volume_; }

    const HostAudioOutput& host_stream() const { return stream_; }
    uint32_t stream() const { return stream_.stream(); }

private:
    HostAudioOutput stream_;
    std::atomic<bool> enabled_{false};
    float volume_ = 1.0f;
    int32_t rate_ = 48000;
    int32_t channels_ = 2;
};

}  // namespace kelvane::plugin::rivulo
