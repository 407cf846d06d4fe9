#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelvane/plugin_api.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/model/video_frame.h"
#include "rivulo/player/audio_backlog.h"
#include "rivulo/player/audio_clock.h"
#include "rivulo/player/audio_converter.h"
#include "rivulo/player/frame_queue.h"
#include "rivulo/player/host_audio_output.h"
#include "rivulo/player/packet_queue.h"
#include "rivulo/player/stream_timeline.h"
#include "rivulo/player/video_converter.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace kelvane::plugin::rivulo {

enum class PlayState : uint8_t { stopped = 0, playing = 1, paused = 2 };

// Why the decode thread stopped reading by itself.
enum class StreamEnd : uint8_t {
    none,          // still reading, stopped from outside, or never started
    end_of_input,  // the input ended normally
    read_error,    // the input broke off: see MediaPlayer::read_error()
};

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
// Every method runs on the host thread; only the decode thread runs beside it.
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
    // On success the player is open and stopped.
    [[nodiscard]] bool open(const MediaOpenRequest& request);
    void stop();  // safe in any state; joins the decode thread
    void play();
    void pause();
    void set_volume(float volume);  // clamped to 0..1
    // The playback clock in seconds of media time (the time of the frame and
    // sound playing now), as of the last update.
    double position() const { return clock_s_; }
    // Once per host frame: advances the clock, presents the newest due frame
    // and notices the end of the stream (the state becomes stopped).
    void update(double dt_s);

    bool is_open() const { return format_ != nullptr; }
    double duration_s() const { return duration_s_; }
    PlayState play_state() const { return play_state_; }
    bool has_frame() const { return has_frame_; }
    const VideoFrame& current_frame() const { return current_frame_; }
    uint64_t presented_frames() const { return presented_frames_; }
    float volume() const { return volume_; }

    bool has_video() const { return video_stream_index_ >= 0; }
    bool audio_enabled() const { return audio_enabled_.load(); }
    int32_t width() const { return width_; }  // as the decoder reported at open
    int32_t height() const { return height_; }
    bool hls_mode() const { return hls_mode_; }
    bool live() const { return live_; }
    double frame_interval_s() const { return frame_interval_s_; }
    int32_t output_rate() const { return output_rate_; }
    int32_t output_channels() const { return output_channels_; }
    uint32_t audio_stream() const { return audio_.stream(); }
    // The decode thread is running (it ends by itself at the end of the input).
    bool decoding() const { return running_.load(); }
    size_t queued_frames() const { return frame_queue_.size(); }
    const FrameQueueLimits& queue_limits() const { return frame_queue_.limits(); }
    // Valid once the decode thread has ended (play_state stopped by update).
    StreamEnd stream_end() const { return stream_end_.load(); }
    std::string read_error() const;
    PlayerStats stats() const;

private:
    // The host has run dry when less than this is left of what was written.
    static constexpr double kStarvedS = 0.01;

    // FFmpeg's blocking-I/O check, on the decode thread: it only reads a
    // flag, so nothing can escape into FFmpeg.
    static int interrupt_callback(void* opaque) noexcept;

    // open
    // A new format context on the request's address with its options; null
    // (with the diagnostic written) when it cannot be opened.
    [[nodiscard]] AVFormatContext* open_input(const MediaOpenRequest& request);
    // The opened input becomes the player's, with its per-input state reset.
    void adopt_input(AVFormatContext* format, const std::string& url);
    void read_duration(bool requested_live);
    // The streams to decode, the others discarded; false when nothing can play.
    [[nodiscard]] bool setup_streams(int program);
    [[nodiscard]] bool setup_video(int program);
    [[nodiscard]] bool setup_audio(int program);
    // Clocks, timelines and counters start again for the input just opened.
    void start_timing();
    void close();

    // decode thread
    enum class DecodeStep : uint8_t { read, again, stop };

    void decode_main();
    // What the loop does before reading a packet: waits for the host or for
    // room, decodes a held video packet, or ends when nothing can play.
    DecodeStep before_read(size_t backlog_limit);
    // A packet read goes to its decoder, or is held back while the frame
    // queue is full; corrupt HLS packets are skipped.
    void route_packet(AVPacket* packet);
    // Lets the host hear what was decoded, then frees the thread's buffers.
    void finish_decoding(AVPacket* packet);
    [[nodiscard]] bool read_failed(int error);  // true when the loop is to end
    void decode_video_packet(const AVPacket* packet, bool wait_for_room);
    void on_video_frame(AVFrame* frame, bool wait_for_room);
    void decode_audio_packet(const AVPacket* packet);
    void on_audio_frame(AVFrame* frame);
    void drain_decoders();
    void flush_live_input();
    void set_read_error(const std::string& text);
    double relative_time(int64_t timestamp, int stream_index) const;
    bool audio_running_low() const { return audio_enabled_.load() && audio_low_.load(); }
    void pad_audio_to_clock(double block_time_s);
    bool host_ran_dry();
    void queue_audio(const float* samples, size_t count);
    void flush_audio();
    // Waits while more than `limit_floats` of audio are waiting for the host.
    void wait_for_audio_room(size_t limit_floats);

    // update
    double advance_clock(double dt_s);
    void present(double clock_s, double dt_s);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_decoder_ = nullptr;
    AVCodecContext* audio_decoder_ = nullptr;
    VideoConverter scaler_;
    AudioConverter resampler_;
    int video_stream_index_ = -1;
    int audio_stream_index_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    double duration_s_ = 0.0;
    double start_pts_s_ = 0.0;  // media time 0: the earliest start of the decoded streams
    bool start_pts_known_ = false;
    std::thread decode_thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_io_{false};
    FrameQueue frame_queue_;
    PacketQueue held_video_;  // decode thread
    PlayState play_state_ = PlayState::stopped;
    double clock_s_ = 0.0;  // the playback clock as of the last update
    double own_s_ = 0.0;    // the player's own time, following the audio while it flows
    double frame_interval_s_ = 1.0 / 30.0;
    VideoFrame current_frame_;
    bool has_frame_ = false;
    uint64_t presented_frames_ = 0;
    float volume_ = 1.0f;
    HostAudioOutput audio_;
    std::atomic<bool> audio_enabled_{false};
    int32_t output_rate_ = 48000;
    int32_t output_channels_ = 2;
    bool hls_mode_ = false;
    bool live_ = false;  // the end of input is waited out instead of ending playback
    bool first_video_logged_ = false;
    bool first_audio_logged_ = false;
    int32_t read_error_count_ = 0;

    // Audio timing, shared with the decode thread.
    AudioClock audio_clock_;
    // Set by update for the decode thread: the host is about to run dry (read
    // on past a full frame queue), has run dry (a new run of audio starts),
    // and the clock it last showed.
    std::atomic<bool> audio_low_{false};
    std::atomic<bool> audio_starved_{false};
    std::atomic<double> published_clock_s_{0.0};
    // The host position the last starvation judgement was made on.
    std::atomic<double> published_position_s_{0.0};
    double last_position_s_ = -1.0;
    double position_stuck_s_ = 0.0;
    bool audio_tail_ = false;  // written audio still to be heard

    // Decode thread only.
    StreamTimeline video_timeline_;
    StreamTimeline audio_timeline_;
    double next_video_s_ = 0.0;
    double next_audio_s_ = 0.0;
    std::vector<float> audio_block_;
    std::vector<float> silence_;
    AudioBacklog audio_backlog_;
    AVFrame* work_frame_ = nullptr;  // both paths receive into it

    std::atomic<StreamEnd> stream_end_{StreamEnd::none};
    mutable std::mutex error_mutex_;
    std::string read_error_;
    std::atomic<uint64_t> decoded_frames_{0};
    std::atomic<double> decoded_until_s_{0.0};
    std::atomic<int> video_converters_{0};
    std::atomic<int> audio_converters_{0};
    std::atomic<int> timeline_jumps_{0};
    uint64_t dropped_frames_ = 0;
};

}  // namespace kelvane::plugin::rivulo
