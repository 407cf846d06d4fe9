#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devhost/services/audio_stream.h"
#include "devhost/services/handle_table.h"
#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Plugin;

// One call of audio_stream_set_metadata, as the plug-in made it (texts copied).
struct AudioStreamMetadata {
    uint32_t stream = 0;
    std::string title;
    std::string artist;
    std::string album;
    double duration_s = 0.0;
    double position_s = 0.0;
    int32_t playing = 0;
    int32_t can_pause = 0;
    int32_t can_seek = 0;
    int32_t can_next = 0;
    int32_t can_previous = 0;
};

struct AudioStreamRecord {
    uint32_t id = 0;
    Plugin* owner = nullptr;
    // Shared, so a writer that looked the stream up on its own thread finishes
    // safely even when the host thread destroys the handle meanwhile.
    std::shared_ptr<AudioStream> stream;
};

// The host's audio streams (entries 75-86). Every stream plays in the one
// output format of the options and consumes as the host clock moves: a frame
// of 1/60 s plays 800 frames of 48 kHz audio. Writes come from any thread;
// the table sits behind the service's own lock, which no operation holds
// while calling out.
class AudioStreams : public Service {
public:
    // For streams made afterwards.
    void set_options(const AudioStreamOptions& options);
    AudioStreamOptions options() const;

    uint32_t create(Plugin* owner, int32_t kind);
    // Runs `fn` on the table under the lock (for the operations' lookups).
    template <class F>
    auto with_table(F&& fn) {
        std::lock_guard lock(mutex_);
        return fn(table_);
    }

    // For tests and the program: any stream by handle, and the streams of one
    // plug-in (all when null), oldest first.
    std::shared_ptr<AudioStream> stream(uint32_t id) const;
    std::vector<std::shared_ptr<AudioStream>> streams_of(const Plugin* owner = nullptr) const;
    // One line per stream: "stream 3 rivulo 48000 Hz 2 ch playing, position ...".
    std::vector<std::string> listing() const;

    // Every audio_stream_set_metadata call so far, oldest first (kept after
    // the stream is destroyed, so a test reads what a plug-in announced).
    void record_metadata(AudioStreamMetadata metadata);
    std::vector<AudioStreamMetadata> metadata_calls() const;
    // The latest call for that stream, if any.
    std::optional<AudioStreamMetadata> metadata(uint32_t id) const;

    // The media volume (entries 173, 174): a master gain over every stream,
    // those made later included. 1 until a plug-in sets it.
    void set_media_volume(float volume);
    float media_volume() const;
    // Every value set_media_volume was given, oldest first.
    std::vector<float> media_volume_calls() const;

    // ---- Service ----
    const char* name() const override { return "audio streams"; }
    void start(ServiceContext& context) override { context_ = &context; }
    void forget(Plugin& plugin) override;
    size_t count_owned_by(const Plugin* owner) const override;
    void frame(const HostClock& clock) override;
    std::vector<std::string> dump() const override { return listing(); }

private:
    mutable std::mutex mutex_;
    HandleTable<AudioStreamRecord, uint32_t> table_;
    AudioStreamOptions options_;
    std::vector<AudioStreamMetadata> metadata_calls_;
    float media_volume_ = 1.0f;
    std::vector<float> media_volume_calls_;
    ServiceContext* context_ = nullptr;
    double played_until_s_ = 0.0;  // host clock time the streams have played up to
};

// Writes interleaved float samples as a 16-bit PCM WAV file (clamped to -1..1).
[[nodiscard]] bool write_wav(const std::string& path, const std::vector<float>& samples, int32_t rate, int32_t channels,
                             std::string* error = nullptr);

}  // namespace kelvane::devhost
