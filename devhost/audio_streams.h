#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devhost/audio_stream.h"

namespace kelvane::devhost {

// A summary of one stream for listings.
struct AudioStreamInfo {
    uint32_t id = 0;
    std::string owner;
    int32_t kind = 0;
    AudioStreamState state = AudioStreamState::created;
    double position_s = 0.0;
    double buffered_s = 0.0;
    float volume = 1.0f;
    uint64_t underrun_frames = 0;
};

// The host's audio streams by handle (never 0, never reused). Lookups hand
// out shared references, so a stream stays whole for a writer on another
// thread even while the host thread destroys its handle.
class AudioStreams {
public:
    explicit AudioStreams(AudioStreamOptions options = {}) : options_(options) {}

    const AudioStreamOptions& options() const { return options_; }
    // Takes effect for streams created afterwards.
    void set_options(const AudioStreamOptions& options);

    uint32_t create(int32_t kind, std::string owner);
    std::shared_ptr<AudioStream> find(uint32_t id) const;
    std::optional<std::string> owner(uint32_t id) const;  // nothing for an unknown handle
    bool destroy(uint32_t id);
    bool was_destroyed(uint32_t id) const;
    // Streams of one owner (all for an empty name), oldest first.
    std::vector<std::shared_ptr<AudioStream>> of(const std::string& owner = {}) const;
    std::vector<AudioStreamInfo> list() const;
    void destroy_all_of(const std::string& owner);
    // advance() on every stream.
    void advance_all(double seconds);

private:
    struct Entry {
        std::shared_ptr<AudioStream> stream;
        std::string owner;
    };

    mutable std::mutex mutex_;
    AudioStreamOptions options_;
    std::map<uint32_t, Entry> streams_;
    uint32_t next_id_ = 1;
};

// Writes interleaved float samples as a 16-bit PCM WAV file.
bool write_wav(const std::string& path, const std::vector<float>& samples, int32_t rate, int32_t channels,
               std::string* error = nullptr);

}  // namespace kelvane::devhost
