#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "rivulo/model/playback_records.h"
#include "rivulo/player/audio_converter.h"
#include "rivulo/player/media_open_error.h"
#include "rivulo/player/video_converter.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;

namespace kelvane::plugin::rivulo {

// The input being played: the FFmpeg format context, the streams chosen from
// it with their decoders and the converters to the output formats, and what
// opening learned about them (picture size, frame interval, duration, HLS,
// live).
//
// A worker opens and sets it up (input_open.h) while nothing else can reach
// it, and hands it whole to the host thread; from then on the host thread
// closes it, and only while no decode thread runs; in between the decode
// thread alone drives the format context, the decoders and the converters,
// and the host thread only reads what the open set.
class MediaInput {
public:
    MediaInput() = default;
    ~MediaInput() { close(); }
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // While opening: every blocking FFmpeg call gives up once `cancel` is set
    // (when given) or `deadline` has passed; timed_out() then says it was the
    // deadline. The flag must outlive the watch: stop_watching() ends it.
    void watch(const std::atomic<bool>* cancel, std::chrono::steady_clock::time_point deadline);
    void stop_watching();
    bool timed_out() const { return timed_out_.load(); }

    // Opens the request's address with its options (blocking: network inputs
    // up to the read time-out per operation, and the watch's deadline); false
    // (with the diagnostic written) when it cannot be opened.
    [[nodiscard]] bool open(const MediaOpenRequest& request);
    // Chooses the program to play and probes the streams; false (with the
    // diagnostic written) when the input tells nothing playable.
    [[nodiscard]] bool probe(const MediaOpenRequest& request);
    // The video and audio streams of the chosen program, each with its
    // decoder and converter; false when the input has none that can play.
    // A video stream that is there but cannot be read says why in
    // unread_video().
    [[nodiscard]] bool setup_video();
    // The audio is converted to the output's format: `rate` samples a second
    // of `channels` channels.
    [[nodiscard]] bool setup_audio(int32_t rate, int32_t channels);
    // Every stream not set up is no longer read.
    void discard_unused();
    // Some stream of the input carries audio or video (decodable or not).
    bool holds_audio_or_video() const;
    // Why open() or probe() last failed; kind none after a success.
    const MediaOpenError& open_error() const { return open_error_; }
    void close();
    // Any blocking FFmpeg call on this input returns at once, until the next open.
    void abort_io() { abort_io_.store(true); }

    bool is_open() const { return format_ != nullptr; }
    bool hls_mode() const { return hls_mode_; }
    bool live() const { return live_; }  // the end of input is waited out instead of ending playback
    double duration_s() const { return duration_s_; }
    bool has_video() const { return video_stream_index_ >= 0; }
    // Why the input's video stream could not be set up ("its picture format
    // is unknown: FFmpeg read none of its pictures"); empty when it was, or
    // when the input has none.
    const std::string& unread_video() const { return unread_video_; }
    // The input can jump back: a file, or a server that takes range requests.
    bool seekable() const { return seekable_; }
    // An MP4 or QuickTime file, whose index may come after the media.
    bool mp4_family() const { return mp4_family_; }
    // Its index names media past the input's end: the file is cut short.
    // The end is the size its server or file names, else, once the reading
    // reached it, the bytes read; call it only while the decode thread is not running.
    bool cut_short() const;
    int video_stream_index() const { return video_stream_index_; }
    int audio_stream_index() const { return audio_stream_index_; }
    int32_t width() const { return width_; }  // as the decoder reported at open
    int32_t height() const { return height_; }
    // 1/30 s for an input without video.
    double frame_interval_s() const { return frame_interval_s_; }
    // The container's timestamps may restart or leap (HLS, MPEG-TS).
    bool discontinuous() const;
    const AVStream* stream(int index) const;

    // Decode thread, while it runs.
    AVFormatContext* format() { return format_; }
    AVCodecContext* video_decoder() { return video_decoder_; }
    AVCodecContext* audio_decoder() { return audio_decoder_; }
    VideoConverter& scaler() { return scaler_; }
    AudioConverter& resampler() { return resampler_; }

private:
    // FFmpeg's blocking-I/O check: it only reads a flag, so nothing can
    // escape into FFmpeg.
    static int interrupt_callback(void* opaque) noexcept;
    void read_duration(bool requested_live);
    // The format FFmpeg takes the start of the request's input for, read
    // afresh, by its bytes alone; empty when it recognises none or nothing
    // could be read.
    std::string sniff_format(const MediaOpenRequest& request);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_decoder_ = nullptr;
    AVCodecContext* audio_decoder_ = nullptr;
    VideoConverter scaler_;
    AudioConverter resampler_;
    std::atomic<bool> abort_io_{false};
    // The open's watch: read by the interrupt callback on the thread that
    // opens, and cleared before the input is handed on.
    const std::atomic<bool>* cancel_ = nullptr;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    std::atomic<bool> timed_out_{false};
    int program_ = -1;
    int video_stream_index_ = -1;
    int audio_stream_index_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    double duration_s_ = 0.0;
    double frame_interval_s_ = 1.0 / 30.0;
    bool hls_mode_ = false;
    bool live_ = false;
    bool seekable_ = true;
    bool mp4_family_ = false;
    std::string unread_video_;
    MediaOpenError open_error_;
};

}  // namespace kelvane::plugin::rivulo
