#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "kelvane/plugin_api.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/model/video_frame.h"
#include "rivulo/player/audio_output.h"
#include "rivulo/player/decode_thread.h"
#include "rivulo/player/frame_presenter.h"
#include "rivulo/player/frame_queue.h"
#include "rivulo/player/media_input.h"
#include "rivulo/player/playback_clock.h"
#include "rivulo/player/unplayed_end.h"

namespace kelvane::plugin::rivulo {

enum class PlayState : uint8_t { stopped = 0, playing = 1, paused = 2 };

// Counters for tests and measurements; read on the host thread.
struct PlayerStats {
    uint64_t decoded_frames = 0;   // video frames converted and queued
    double decoded_until_s = 0.0;  // time of the newest frame queued
    uint64_t dropped_frames = 0;   // queued frames never shown (late, or older than a newer due one)
    uint64_t overflow_frames = 0;  // frames pushed out of a queue over its hard limit
    uint64_t audio_frames = 0;     // output frames (per channel) the host took
    int video_converters = 0;      // picture converters built since the open
    int audio_converters = 0;      // resamplers built since the open
    int audio_runs = 0;            // continuous audio runs (a new one at each timestamp jump)
    int timeline_jumps = 0;        // timestamp jumps smoothed over, both streams
};

// Plays one media address at a time with FFmpeg: a decode thread of its own
// demultiplexes and decodes, writes the audio to a host audio stream and
// queues RGBA frames; the host thread presents the frame that is due on the
// playback clock. The clock is the host stream's position read through the
// audio's own timestamps, or the player's own time when there is no audio
// (or it has run dry, or the host cannot report a position).
//
// The player composes its parts and keeps the play state: the input with its
// decoders (MediaInput), the decode thread (DecodeThread), the frames between
// the two threads (FrameQueue), the clock and its signals to the decode
// thread (PlaybackClock), the picture shown (FramePresenter) and the sound
// (AudioOutput). Every method runs on the host thread; only the decode
// thread runs beside it.
class MediaPlayer {
public:
    MediaPlayer();
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The host whose audio streams the player uses; null for no audio output.
    // Set before an open, never while playing.
    void set_host(KelvaneHost* host);

    // Stops and closes what was open, then opens and probes the input
    // (blocking: network inputs up to the 15 s read time-out per operation).
    // On success the player is open and stopped; on failure open_error() says why.
    [[nodiscard]] bool open(const MediaOpenRequest& request);
    const MediaOpenError& open_error() const { return open_error_; }
    void stop();  // safe in any state; joins the decode thread
    void play();
    void pause();
    void set_volume(float volume);  // clamped to 0..1
    // The playback clock in seconds of media time (the time of the frame and
    // sound playing now), as of the last update.
    double position() const { return clock_.position(); }
    // Once per host frame: advances the clock, presents the newest due frame
    // and notices the end of the stream (the state becomes stopped).
    void update(double dt_s);

    bool is_open() const { return input_.is_open(); }
    double duration_s() const { return input_.duration_s(); }
    PlayState play_state() const { return play_state_; }
    bool has_frame() const { return presenter_.has_frame(); }
    const VideoFrame& current_frame() const { return presenter_.current_frame(); }
    uint64_t presented_frames() const { return presenter_.presented_frames(); }
    float volume() const { return audio_.volume(); }

    bool has_video() const { return input_.has_video(); }
    bool audio_enabled() const { return audio_.enabled(); }
    int32_t width() const { return input_.width(); }  // as the decoder reported at open
    int32_t height() const { return input_.height(); }
    bool hls_mode() const { return input_.hls_mode(); }
    bool live() const { return input_.live(); }
    // The input's index names media past its end.
    bool cut_short() const { return input_.cut_short(); }
    double frame_interval_s() const { return input_.frame_interval_s(); }
    int32_t output_rate() const { return audio_.rate(); }
    int32_t output_channels() const { return audio_.channels(); }
    uint32_t audio_stream() const { return audio_.stream(); }
    // The decode thread is running (it ends by itself at the end of the input).
    bool decoding() const { return decoder_.running(); }
    size_t queued_frames() const { return frame_queue_.size(); }
    const FrameQueueLimits& queue_limits() const { return frame_queue_.limits(); }
    // Valid once the decode thread has ended (play_state stopped by update).
    StreamEnd stream_end() const { return decoder_.stream_end(); }
    std::string read_error() const { return decoder_.read_error(); }
    // Once the input has ended (play_state stopped by update) with no picture
    // decoded and no sound taken by the host: what is known of why. Nothing
    // otherwise, and after stop().
    std::optional<UnplayedEnd> unplayed_end() const;
    PlayerStats stats() const;

private:
    // The streams to decode, the others discarded; false when nothing can play.
    [[nodiscard]] bool setup_streams();
    // Clocks, timelines and counters start again for the input just opened.
    void start_timing();
    void close();

    // Declared in the order they depend on each other: the decode thread,
    // last, uses all the others.
    MediaInput input_;
    FrameQueue frame_queue_;
    AudioOutput audio_;
    PlaybackClock clock_;
    FramePresenter presenter_{frame_queue_};
    DecodeThread decoder_{input_, frame_queue_, audio_, clock_};
    PlayState play_state_ = PlayState::stopped;
    MediaOpenError open_error_;
};

}  // namespace kelvane::plugin::rivulo
