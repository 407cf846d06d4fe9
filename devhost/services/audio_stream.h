#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kelvane::devhost {

// How the stand-in plays audio. It has no sound card: a playing stream
// consumes its samples as the host clock moves (frame by frame), or when a
// test calls advance().
struct AudioStreamOptions {
    int32_t rate = 48000;  // the output format every stream plays in
    int32_t channels = 2;
    double buffer_s = 0.5;  // what a stream holds before it refuses writes
    double keep_s = 120.0;  // consumed audio kept for inspection (the oldest goes first)
};

enum class AudioStreamState : uint8_t { created, playing, paused, stopped };
const char* audio_stream_state_name(AudioStreamState state);

// One host audio stream: a bounded buffer of interleaved 32-bit floats that a
// plug-in writes from any thread. Playing consumes it; the position is the
// frames consumed over the rate, so it stands still while paused and while the
// buffer is empty. Consumed samples are kept for tests and for WAV files.
//
// Every method takes the stream's own lock for its own duration only and never
// calls out: a writer refused by a full buffer never holds up the host thread
// (which may be joining that writer).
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
    // The host's media volume over every stream (entry 174); 1 until set.
    void set_master_gain(float gain);

    // Plays `seconds` now, as a device would while playing (a paused or
    // stopped stream plays nothing); returns the frames consumed. Fractions
    // of a frame carry over to the next call.
    size_t advance(double seconds);
    size_t advance_frames(size_t frames);

    double position_s() const;
    size_t buffered_frames() const;
    size_t capacity_frames() const { return capacity_frames_; }
    uint64_t consumed_frames() const;
    uint64_t underrun_frames() const;  // frames a playing device wanted while the buffer was empty
    AudioStreamState state() const;
    float volume() const;
    float master_gain() const;
    // What a listener would hear of the stream now: its volume times the master gain.
    float output_gain() const;
    uint64_t writes_refused() const;
    // Interleaved samples consumed so far (at most keep_s of the latest).
    std::vector<float> consumed() const;
    // "48000 Hz 2 ch playing, position 1.250 s, buffered 0.500 s, volume 1.00"
    // (and ", master 0.50" while the master gain is not 1)
    std::string describe() const;

private:
    size_t consume_locked(size_t frames);

    const uint32_t id_;
    const int32_t kind_;
    const AudioStreamOptions options_;
    const size_t capacity_frames_;
    const size_t keep_floats_;

    mutable std::mutex mutex_;
    std::vector<float> ring_;
    size_t head_ = 0;   // first buffered float
    size_t count_ = 0;  // buffered floats
    uint64_t consumed_frames_ = 0;
    uint64_t underrun_frames_ = 0;
    std::vector<float> kept_;
    size_t kept_start_ = 0;  // once kept_ is full, a ring starting here
    double carry_frames_ = 0.0;
    AudioStreamState state_ = AudioStreamState::created;
    float volume_ = 1.0f;
    float master_gain_ = 1.0f;
    uint64_t writes_refused_ = 0;
};

}  // namespace kelvane::devhost
