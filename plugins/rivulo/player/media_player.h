#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/model/video_frame.h"
#include "rivulo/model/worker_jobs.h"
#include "rivulo/player/audio_output.h"
#include "rivulo/player/decode_thread.h"
#include "rivulo/player/frame_presenter.h"
#include "rivulo/player/frame_queue.h"
#include "rivulo/player/input_open.h"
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
// (AudioOutput). An input is opened on a worker of its own (input_open.h),
// so a server that does not answer never holds the host thread; the worker
// hands the input over through a queue the host thread polls. Every method
// runs on the host thread; only the decode thread and the open workers run
// beside it.
class MediaPlayer {
public:
    MediaPlayer();
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The host whose audio streams the player uses; null for no audio output.
    // Set before an open, never while playing.
    void set_host(KelvaneHost* host);

    // Stops and closes what was open (an open under way is cancelled), then
    // starts opening `request` on a worker; returns at once. The open gives
    // up after kStreamOpenLimit.
    void begin_open(const MediaOpenRequest& request);
    // Once a frame while an open is under way: takes in the input it opened
    // (the player is then open and stopped) or why it failed (open_error()),
    // and lets go of what cancelled opens left.
    OpenProgress poll_open();
    bool opening() const { return opening_; }
    // Opens cancelled (by stop() or another open) whose workers have not yet
    // given up. The player may go meanwhile; it then waits for them, which
    // the cancel makes short.
    bool opens_ending() const;
    const MediaOpenError& open_error() const { return open_error_; }
    // Safe in any state: cancels an open under way without waiting for it,
    // and joins the decode thread.
    void stop();
    void play();
    void pause();
    void set_volume(float volume);  // clamped to 0..1
    // The playback clock in seconds of media time (the time of the frame and
    // sound playing now), as of the last update.
    double position() const { return clock_.position(); }
    // Once per host frame: advances the clock, presents the newest due frame
    // and notices the end of the stream (the state becomes stopped).
    void update(double dt_s);

    bool is_open() const { return input_->is_open(); }
    double duration_s() const { return input_->duration_s(); }
    PlayState play_state() const { return play_state_; }
    bool has_frame() const { return presenter_.has_frame(); }
    const VideoFrame& current_frame() const { return presenter_.current_frame(); }
    uint64_t presented_frames() const { return presenter_.presented_frames(); }
    float volume() const { return audio_.volume(); }

    bool has_video() const { return input_->has_video(); }
    bool audio_enabled() const { return audio_.enabled(); }
    int32_t width() const { return input_->width(); }  // as the decoder reported at open
    int32_t height() const { return input_->height(); }
    bool hls_mode() const { return input_->hls_mode(); }
    bool live() const { return input_->live(); }
    // The input's index names media past its end.
    bool cut_short() const { return input_->cut_short(); }
    double frame_interval_s() const { return input_->frame_interval_s(); }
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
    using OpenJobs = WorkerJobs<OpenedInput, NoJobExtra, uint64_t, std::hash<uint64_t>>;

    // The worker's input becomes the player's; clocks, timelines and
    // counters start again for it.
    void take_over(OpenedInput& opened);
    void close();

    // Declared in the order they depend on each other: the decode thread
    // uses the four before it. Never null: an empty input until one opens.
    std::unique_ptr<MediaInput> input_ = std::make_unique<MediaInput>();
    FrameQueue frame_queue_;
    AudioOutput audio_;
    PlaybackClock clock_;
    FramePresenter presenter_{frame_queue_};
    DecodeThread decoder_{*input_, frame_queue_, audio_, clock_};
    PlayState play_state_ = PlayState::stopped;
    MediaOpenError open_error_;
    // The opens: the one under way (number open_number_ while opening_) and
    // those cancelled, until their workers have given up. Their workers use
    // nothing of the player but this machinery, which, going first, cancels
    // them and waits for them.
    uint64_t open_number_ = 0;
    bool opening_ = false;
    std::vector<OpenedInput> handed_over_;  // taken from the workers at each poll
    OpenJobs opens_;
};

}  // namespace kelvane::plugin::rivulo
