#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devhost/audio_streams.h"
#include "kelvane/plugin_api.h"

namespace kelvane::tests {

// A host that offers only the audio-stream operations, over the development
// host's streams, for code that is handed a KelvaneHost directly (the media
// player). Entries can be nulled through table() before the first use.
// It records calls of every operation but write made off the thread that
// built it, which the player must never do.
class AudioTestHost {
public:
    explicit AudioTestHost(devhost::AudioStreamOptions options = {});
    AudioTestHost(const AudioTestHost&) = delete;
    AudioTestHost& operator=(const AudioTestHost&) = delete;

    KelvaneHost* host() { return reinterpret_cast<KelvaneHost*>(&object_); }
    KelvaneHostTable& table() { return table_; }
    devhost::AudioStreams& streams() { return streams_; }
    // The one stream made so far (the newest when there are several); null when none.
    std::shared_ptr<devhost::AudioStream> stream() const;
    int created() const { return created_.load(); }
    int destroyed() const { return destroyed_.load(); }
    // Operations other than write called off the owning thread, by name.
    std::vector<std::string> off_thread_calls() const;
    // When set, every write is refused (a host whose buffer never drains).
    void refuse_writes(bool on) { refuse_writes_.store(on); }
    int32_t output_rate = 48000;
    int32_t output_channels = 2;

    // For the entry functions.
    struct Object {
        const KelvaneHostTable* table;
        AudioTestHost* self;
    };
    void note_call(const char* op);
    bool refusing() const { return refuse_writes_.load(); }
    void count_create() { ++created_; }
    void count_destroy() { ++destroyed_; }

private:
    KelvaneHostTable table_{};
    Object object_{&table_, this};
    devhost::AudioStreams streams_;
    std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<int> created_{0};
    std::atomic<int> destroyed_{0};
    std::atomic<bool> refuse_writes_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> off_thread_;
};

}  // namespace kelvane::tests
