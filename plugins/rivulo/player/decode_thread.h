#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rivulo/player/audio_feed.h"
#include "rivulo/player/frame_timing.h"
#include "rivulo/player/packet_queue.h"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace kelvane::plugin::rivulo {

class AudioOutput;
class FrameQueue;
class MediaInput;
class PlaybackClock;

// Why the decode thread stopped reading by itself.
enum class StreamEnd : uint8_t {
    none,          // still reading, stopped from outside, or never started
    end_of_input,  // the input ended normally
    read_error,    // the input broke off: see MediaPlayer::read_error()
};

// Counts the decode thread keeps for the host thread; each starts again at the open.
struct DecodeCounts {
    std::atomic<uint64_t> decoded_frames{0};   // video frames converted and queued
    std::atomic<double> decoded_until_s{0.0};  // time of the newest frame queued
    std::atomic<int> video_converters{0};      // picture converters built since the open
    std::atomic<int> audio_converters{0};      // resamplers built since the open
};

// The demultiplex-and-decode thread of the open input: it reads packets,
// decodes them, queues the converted pictures for presentation and feeds the
// converted audio to the host stream, as far ahead of the clock as the
// queues allow. One runs per open input, started on play; it ends by itself
// at the end of the input or when stopped.
//
// It owns everything only the thread touches (the video packets held back,
// the frame timing, the audio feed, the frame FFmpeg decodes into) and what
// it leaves the host thread: whether it runs, why it ended, the read error
// and its counts. The host thread sets the per-input state up and takes it
// down only while the thread is not running.
class DecodeThread {
public:
    DecodeThread(MediaInput& input, FrameQueue& frames, const AudioOutput& output, PlaybackClock& clock)
        : input_(&input), frames_(frames), output_(output), clock_(clock), feed_(output, clock) {}
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

    // Host thread.
    // The input to decode from now on (an input opened elsewhere, handed
    // over); only while no thread runs.
    void use_input(MediaInput& input) { input_ = &input; }
    // The input was just opened: no end, no error, no diagnostics yet.
    void clear_outcome();
    // Timing and counts start again for the input, now set up.
    void start_input();
    // The input is closed: nothing of it is kept.
    void forget_input();
    // Starts the thread unless it runs; one that ended by itself is joined first.
    void start();
    // Ends the thread and joins it; safe when none runs.
    void stop();

    bool running() const { return running_.load(); }
    // Valid once the thread has ended.
    StreamEnd stream_end() const { return stream_end_.load(); }
    std::string read_error() const;
    const DecodeCounts& counts() const { return counts_; }
    int timeline_jumps() const { return timing_.jumps(); }

private:
    enum class Step : uint8_t { read, again, stop };

    void run();
    // What the loop does before reading a packet: waits for the host or for
    // room, decodes a held video packet, or ends when nothing can play.
    Step before_read(size_t backlog_limit);
    // A packet read goes to its decoder, or is held back while the frame
    // queue is full; corrupt HLS packets are skipped.
    void route_packet(AVPacket* packet);
    // Lets the host hear what was decoded, then frees the thread's buffers.
    void finish(AVPacket* packet);
    [[nodiscard]] bool read_failed(int error);  // true when the loop is to end
    void flush_live_input();
    void drain_decoders();
    void decode_video_packet(const AVPacket* packet, bool wait_for_room);
    void on_video_frame(AVFrame* frame, bool wait_for_room);
    void decode_audio_packet(const AVPacket* packet);
    void on_audio_frame(AVFrame* frame);
    bool audio_running_low() const;
    void set_read_error(const std::string& text);

    MediaInput* input_;  // never null
    FrameQueue& frames_;
    const AudioOutput& output_;
    PlaybackClock& clock_;

    std::thread thread_;
    std::atomic<bool> running_{false};

    // Thread only (set up and cleared by the host thread while none runs).
    AudioFeed feed_;
    FrameTiming timing_;
    PacketQueue held_video_;
    AVFrame* work_frame_ = nullptr;  // both paths receive into it
    std::vector<float> audio_block_;
    bool first_video_logged_ = false;
    bool first_audio_logged_ = false;
    int32_t read_error_count_ = 0;

    // Left for the host thread.
    std::atomic<StreamEnd> stream_end_{StreamEnd::none};
    mutable std::mutex error_mutex_;
    std::string read_error_;
    DecodeCounts counts_;
};

}  // namespace kelvane::plugin::rivulo
