#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kelvane::devhost {

// How the stand-in plays audio: it has no sound card, so a stream consumes
// its samples either on the real clock or only when told to.
struct AudioStreamOptions {
    int32_t rate = 48000;  // the output format every stream plays in
    int32_t channels = 2;
    double buffer_s = 0.5;  // what a stream holds before it refuses writes
    bool realtime = false;  // consume on the monotonic clock while playing; else only advance()
    double keep_s = 120.0;  // consumed audio kept for inspection (the oldest goes first)
};

enum class AudioStreamState : uint8_t { created, playing, paused, stopped };
const char* audio_stream_state_name(AudioStreamState state);

// One host audio stream: a bounded buffer of interleaved 32-bit floats that a
// plug-in writes from any thread. Playing consumes it (in real time or by
// advance()); the position is the frames consumed over the rate, so it stands
// still while paused and while the buffer is empty. Consumed samples are kept
// for tests and for saving as a WAV file.
//
// Every method takes the stream's own lock only for its own duration and
// never calls out, so a writer blocked on a full buffer cannot hold up the
// host thread (which may be joining that writer).
class AudioStream {
public:
    AudioStream(uint32_t id, int32_t kind, const AudioStreamOptions& options);

    uint32_t id() const { return id_; }
    int32_t kind() const { return kind_; }
    int32_t rate() const { return options_.rate; }
    int32_t channels() const { return options_.channels; }

    // Takes as many floats from the front as fit, in whole frames; 0 when the
    // buffer is full or the stream was stopped.
    int32_t write(const float* samples, int32_t count);
    void start();
    void pause();
    void stop();   // playback ends; buffered samples are dropped and writes refused until start()
    void flush();  // buffered samples are dropped
    void set_volume(float volume);

    // Consumes up to `frames` frames now, as a device would while playing (a
    // paused or stopped stream consumes nothing); returns the frames consumed.
    size_t advance_frames(size_t frames);
    size_t advance(double seconds);

    double position_s() const;
    size_t buffered_frames() const;
    size_t capacity_frames() const { return capacity_frames_; }
    uint64_t consumed_frames() const;
    uint64_t underrun_frames() const;  // frames a playing device wanted while the buffer was empty
    AudioStreamState state() const;
    float volume() const;
    uint64_t writes_refused() const;
    // Interleaved samples consumed so far (at most keep_s of the latest).
    std::vector<float> consumed() const;

private:
    // Real-time consumption up to now; caller holds the lock.
    void pump_locked() const;
    size_t consume_locked(size_t frames) const;

    const uint32_t id_;
    const int32_t kind_;
    const AudioStreamOptions options_;
    const size_t capacity_frames_;
    const size_t keep_floats_;

    mutable std::mutex mutex_;
    // The consuming side changes these from const readers (position_s...) too:
    // a device plays on whether anyone looks or not.
    mutable std::vector<float> ring_;
    mutable size_t head_ = 0;   // first buffered float
    mutable size_t count_ = 0;  // buffered floats
    mutable uint64_t consumed_frames_ = 0;
    mutable uint64_t underrun_frames_ = 0;
    mutable std::vector<float> kept_;
    mutable size_t kept_start_ = 0;  // kept_ is a window starting here once it is full
    mutable double last_pump_s_ = 0.0;
    mutable double pending_frames_ = 0.0;
    AudioStreamState state_ = AudioStreamState::created;
    float volume_ = 1.0f;
    uint64_t writes_refused_ = 0;
};

}  // namespace kelvane::devhost
