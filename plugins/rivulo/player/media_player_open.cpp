// Opening an input: options, probing, stream choice and decoder setup.
#include <algorithm>
#include <cmath>

#include "rivulo/model/loggable_address.h"
#include "rivulo/player/diagnostics.h"
#include "rivulo/player/input_options.h"
#include "rivulo/player/media_player.h"
#include "rivulo/player/stream_choice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace kelvane::plugin::rivulo {
namespace {

// Opens a decoder for the stream's codec; null (with the diagnostic written) on failure.
AVCodecContext* open_decoder(const AVStream& stream, bool video) {
    // A codec id with no decoder fails here. Only video failures reach the diagnostics; an audio
    // failure just makes setup_audio return false.
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) {
        if (video) player_diag("No decoder for video codec id=%d", static_cast<int>(stream.codecpar->codec_id));
        return nullptr;
    }
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (!decoder) return nullptr;
    int r = avcodec_parameters_to_context(decoder, stream.codecpar);
    if (r < 0) {
        if (video) player_diag("Failed to copy video codec parameters: %s", av_error_text(r).c_str());
        avcodec_free_context(&decoder);
        return nullptr;
    }
    // Setting pkt_timebase lets the decoder read packet timestamps in the stream's own time base.
    decoder->pkt_timebase = stream.time_base;
    if (video) {
        // A thread count of 0 lets FFmpeg pick the number of threads, with frame and slice
        // threading both allowed for video.
        decoder->thread_count = 0;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    // On failure the context is freed here, so the caller never receives a half-opened decoder.
    r = avcodec_open2(decoder, codec, nullptr);
    if (r < 0) {
        if (video) {
            player_diag("Failed to open video decoder %s: %s", codec->name ? codec->name : "<unknown>",
                        av_error_text(r).c_str());
        }
        avcodec_free_context(&decoder);
        return nullptr;
    }
    return decoder;
}

}  // namespace

// Replaces any current playback with the requested input. The program is chosen before
// avformat_find_stream_info because probing reads packets. Once adopt_input has stored the
// context, each later failure calls close() to release it. setup_streams must run before
// start_timing, which reads the chosen stream indexes and the audio output format.
bool MediaPlayer::open(const MediaOpenRequest& request) {
    stop();
    AVFormatContext* format = open_input(request);
    if (!format) return false;
    adopt_input(format, request.url);

    // Before the first packet: an HLS master fetches the segments of every variant left undiscarded.
    int program = keep_matching_program(format, request);

    if (avformat_find_stream_info(format, nullptr) < 0) {
        player_diag("Failed to find stream info");
        close();
        return false;
    }
    // Runs after probing so that any duration avformat_find_stream_info filled in is used.
    read_duration(request.is_live);
    if (!setup_streams(program)) {
        close();
        return false;
    }
    start_timing();
    return true;
}

AVFormatContext* MediaPlayer::open_input(const MediaOpenRequest& request) {
    // avformat_open_input takes out the entries it uses and leaves the rest in the dictionary,
    // which is freed whether the open succeeds or fails.
    InputOptions options = input_options_for(request);
    AVDictionary* dictionary = nullptr;
    for (const InputOption& o : options.options) av_dict_set(&dictionary, o.key.c_str(), o.value.c_str(), 0);

    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        av_dict_free(&dictionary);
        player_diag("Failed to allocate format context");
        return nullptr;
    }
    // The callback receives this player, so blocking input calls can be interrupted. abort_io_ is
    // cleared before the open begins.
    format->interrupt_callback.callback = &MediaPlayer::interrupt_callback;
    format->interrupt_callback.opaque = this;
    abort_io_.store(false);
    // Network inputs ask the demuxer to drop packets flagged as corrupt.
    if (options.network) format->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    int r = avformat_open_input(&format, request.url.c_str(), nullptr, &dictionary);
    av_dict_free(&dictionary);
    if (r < 0) {
        // avformat_open_input frees the context on failure.
        player_diag("Failed to open: %s", loggable_address(request.url, kLoggedPageAddressBytes).c_str());
        return nullptr;
    }
    return format;
}

// The player takes over the context. The per-input counters and end state are reset, and
// read_error_ is cleared under error_mutex_, which guards it.
void MediaPlayer::adopt_input(AVFormatContext* format, const std::string& url) {
    format_ = format;
    hls_mode_ = is_hls_input(url, format->iformat ? format->iformat->name : nullptr);
    first_video_logged_ = first_audio_logged_ = false;
    read_error_count_ = 0;
    stream_end_.store(StreamEnd::none);
    std::lock_guard lock(error_mutex_);
    read_error_.clear();
}

void MediaPlayer::read_duration(bool requested_live) {
    // The duration is in AV_TIME_BASE microseconds, so 90,500,000 becomes 90.5 s. An unknown or
    // non-positive value leaves duration_s_ as it is.
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        duration_s_ = static_cast<double>(format_->duration) / 1000000.0;
    }
    // A playlist without an end (no duration) is live whatever the request says.
    live_ = requested_live || (hls_mode_ && duration_s_ <= 0.0);
}

bool MediaPlayer::setup_streams(int program) {
    // Video and audio are set up independently. Either may fail without stopping the other.
    bool video = setup_video(program);
    audio_enabled_.store(setup_audio(program));
    // Audio alone plays on the audio clock, but only where it can be heard.
    if (!video && (!audio_enabled_.load() || !audio_.can_create())) {
        player_diag("No usable video stream found");
        return false;
    }
    if (!video) player_diag("No video stream, playing audio only");
    // Discarding all other streams makes the demuxer skip their packets. An index of -1 keeps
    // nothing for that kind.
    discard_streams_except(format_, video_stream_index_, audio_stream_index_);
    return true;
}

void MediaPlayer::start_timing() {
    // Media time 0 is the earliest start among the streams played, so audio
    // that starts after the video keeps its distance.
    for (int index : {video_stream_index_, audio_stream_index_}) {
        if (index < 0) continue;
        const AVStream* st = format_->streams[index];
        if (st->start_time == AV_NOPTS_VALUE) continue;
        // For example, a video start_time of 900,000 in 1/90000 gives 10.0 s. An audio start of
        // 9.98 s then makes 9.98 s the start.
        double start = static_cast<double>(st->start_time) * av_q2d(st->time_base);
        start_pts_s_ = start_pts_known_ ? std::min(start_pts_s_, start) : start;
        start_pts_known_ = true;
    }
    // Formats flagged AVFMT_TS_DISCONT may have timestamp jumps, and both timelines are told
    // whether to expect them.
    bool discontinuous = format_->iformat && (format_->iformat->flags & AVFMT_TS_DISCONT);
    video_timeline_.reset(discontinuous);
    audio_timeline_.reset(discontinuous);
    next_video_s_ = next_audio_s_ = 0.0;
    audio_clock_.reset(output_rate_, output_channels_);
    dropped_frames_ = 0;
    decoded_frames_.store(0);
    decoded_until_s_.store(0.0);
    timeline_jumps_.store(0);
    // The scaler's and resampler's current rebuild counts are stored into the converter counters.
    video_converters_.store(scaler_.rebuilds());
    audio_converters_.store(resampler_.rebuilds());
    // HLS inputs and plain files get different frame queue limits.
    frame_queue_.set_limits(hls_mode_ ? hls_queue_limits() : file_queue_limits());
}

bool MediaPlayer::setup_video(int program) {
    int index = choose_video_stream(format_, program);
    if (index < 0) return false;
    AVStream* stream = format_->streams[index];
    AVCodecContext* decoder = open_decoder(*stream, true);
    if (!decoder) return false;
    // The scaler is prepared for the decoder's size and pixel format. On failure the decoder is
    // freed and nothing is stored.
    if (!scaler_.prepare(decoder->width, decoder->height, decoder->pix_fmt)) {
        avcodec_free_context(&decoder);
        return false;
    }
    video_decoder_ = decoder;
    video_stream_index_ = index;
    width_ = decoder->width;
    height_ = decoder->height;
    AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
    // A rate of 30000/1001 gives an interval of 1001/30000, about 0.0334 s. A missing or invalid
    // rate falls back to 1/30 s.
    frame_interval_s_ = rate.num >= 1 && rate.den >= 1 ? av_q2d(av_inv_q(rate)) : 1.0 / 30.0;
    return true;
}

bool MediaPlayer::setup_audio(int program) {
    int index = choose_audio_stream(format_, program);
    if (index < 0) return false;
    AVCodecContext* decoder = open_decoder(*format_->streams[index], false);
    if (!decoder) return false;
    // The output format starts at 48000 Hz stereo. The resampler's output is set only after
    // query_format has been called with it.
    output_rate_ = 48000;
    output_channels_ = 2;
    audio_.query_format(output_rate_, output_channels_);
    resampler_.set_output(output_rate_, output_channels_);
    // The resampler converts from the decoder's channel layout, sample format and rate. On failure
    // it is reset and the decoder freed, leaving audio_stream_index_ untouched.
    if (!resampler_.prepare(decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate)) {
        resampler_.reset();
        avcodec_free_context(&decoder);
        return false;
    }
    audio_decoder_ = decoder;
    audio_stream_index_ = index;
    return true;
}

}  // namespace kelvane::plugin::rivulo
