#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::rivulo {

// One host audio stream. Every entry is optional: a missing one is skipped,
// and without the create entry there is no audio output at all. Only write() runs on the decode thread; the rest
// run on the host thread.
class HostAudioOutput {
public:
    void set_host(KelvaneHost* host) { host_ = HostApi(host); }
    KelvaneHost* host() const { return host_.raw(); }

    bool can_create() const;
    bool has_position() const;
    // The host's output format, when it reports one: each value above 0
    // replaces the given default.
    void query_format(int32_t& rate, int32_t& channels) const;

    [[nodiscard]] bool create();  // false when the host refused (handle 0)
    uint32_t stream() const { return stream_; }
    void start() const;
    void pause() const;
    void stop() const;
    void set_volume(float volume) const;
    std::optional<double> position() const;
    // Flush, then destroy; forgets the handle. Only once no write can run.
    void release();

    // Decode thread: offers floats from the front of the block; returns how
    // many the host took (0 when its buffer is full or there is no stream).
    int32_t write_some(const float* samples, int32_t count) const;

private:
    HostApi host_;
    uint32_t stream_ = 0;
};

}  // namespace kelvane::plugin::rivulo
