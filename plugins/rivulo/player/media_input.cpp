#include "rivulo/player/media_input.h"

#include <string_view>

#include "rivulo/model/loggable_address.h"
#include "rivulo/player/diagnostics.h"
#include "rivulo/player/input_options.h"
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
    decoder->pkt_timebase = stream.time_base;
    if (video) {
        decoder->thread_count = 0;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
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

// The demuxer FFmpeg reads MP4 and QuickTime files with ("mov,mp4,m4a,...").
bool is_mp4_family(std::string_view demuxer) {
    return demuxer.find("mp4") != std::string_view::npos;
}

// An MP4 names the place of every sample in its index. One whose index
// comes after its media, read from an input that cannot seek (a server that
// ignores range requests), has passed all its samples by the time the index
// is read: the player would read on from the index's end, not from the media.
bool samples_left_behind(AVFormatContext* format) {
    const AVIOContext* io = format->pb;
    if (io == nullptr || (io->seekable & AVIO_SEEKABLE_NORMAL) != 0) return false;
    // What is still buffered can be read again without seeking.
    const int64_t readable_from = io->pos - (io->buf_end - io->buffer);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (avformat_index_get_entries_count(format->streams[i]) <= 0) continue;
        const AVIndexEntry* first = avformat_index_get_entry(format->streams[i], 0);
        if (first != nullptr && first->pos < readable_from) return true;
    }
    return false;
}

// An MP4's index names where each sample lies. A sample that ends past the
// input's end was never written or never sent: the file is cut short.
bool samples_past_end(AVFormatContext* format) {
    AVIOContext* io = format->pb;
    if (io == nullptr) return false;
    int64_t end = avio_size(io);
    // A server that names no length (a chunked answer) shows the end only once it is read.
    if (end <= 0 && avio_feof(io)) end = io->pos;
    if (end <= 0) return false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const int count = avformat_index_get_entries_count(format->streams[i]);
        if (count <= 0) continue;
        const AVIndexEntry* last = avformat_index_get_entry(format->streams[i], count - 1);
        if (last != nullptr && last->pos + last->size > end) return true;
    }
    return false;
}

}  // namespace

int MediaInput::interrupt_callback(void* opaque) noexcept {
    MediaInput* self = static_cast<MediaInput*>(opaque);
    if (self->abort_io_.load()) return 1;
    if (self->cancel_ != nullptr && self->cancel_->load()) return 1;
    if (std::chrono::steady_clock::now() < self->deadline_) return 0;
    self->timed_out_.store(true);
    return 1;
}

void MediaInput::watch(const std::atomic<bool>* cancel, std::chrono::steady_clock::time_point deadline) {
    cancel_ = cancel;
    deadline_ = deadline;
    timed_out_.store(false);
}

void MediaInput::stop_watching() {
    cancel_ = nullptr;
    deadline_ = std::chrono::steady_clock::time_point::max();
}

std::string MediaInput::sniff_format(const MediaOpenRequest& request) {
    AVDictionary* dictionary = nullptr;
    for (const InputOption& o : input_options_for(request).options) {
        av_dict_set(&dictionary, o.key.c_str(), o.value.c_str(), 0);
    }
    const AVIOInterruptCB interrupt{&MediaInput::interrupt_callback, this};
    AVIOContext* io = nullptr;
    std::string name;
    if (avio_open2(&io, request.url.c_str(), AVIO_FLAG_READ, &interrupt, &dictionary) >= 0) {
        // By the bytes alone: by its name, a web page called clip.mp4 would pass for one.
        const AVInputFormat* format = nullptr;
        if (av_probe_input_buffer2(io, &format, nullptr, nullptr, 0, 0) >= 0 && format != nullptr &&
            format->name != nullptr) {
            name = format->name;
        }
        avio_closep(&io);
    }
    av_dict_free(&dictionary);
    return name;
}

bool MediaInput::open(const MediaOpenRequest& request) {
    open_error_ = MediaOpenError{};
    InputOptions options = input_options_for(request);
    AVDictionary* dictionary = nullptr;
    for (const InputOption& o : options.options) av_dict_set(&dictionary, o.key.c_str(), o.value.c_str(), 0);

    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        av_dict_free(&dictionary);
        player_diag("Failed to allocate format context");
        open_error_ = {MediaOpenFailure::other, "out of memory"};
        return false;
    }
    format->interrupt_callback.callback = &MediaInput::interrupt_callback;
    format->interrupt_callback.opaque = this;
    abort_io_.store(false);
    if (options.network) format->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    int r = avformat_open_input(&format, request.url.c_str(), nullptr, &dictionary);
    av_dict_free(&dictionary);
    if (r < 0) {
        // avformat_open_input frees the context on failure.
        player_diag("Failed to open: %s", loggable_address(request.url, kLoggedPageAddressBytes).c_str());
        open_error_ = {open_failure_of(r), av_error_text(r)};
        if (timed_out()) {
            open_error_.kind = MediaOpenFailure::no_answer;
        } else if (r == AVERROR_INVALIDDATA && is_mp4_family(sniff_format(request))) {
            // An MP4 whose start was read but whose index (its "moov" atom)
            // never came: FFmpeg finds no index to read it by.
            open_error_.kind = MediaOpenFailure::index_missing;
        }
        return false;
    }
    format_ = format;
    const char* demuxer = format->iformat ? format->iformat->name : nullptr;
    hls_mode_ = is_hls_input(request.url, demuxer);
    seekable_ = format->pb == nullptr || (format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    mp4_family_ = demuxer != nullptr && is_mp4_family(demuxer);
    return true;
}

bool MediaInput::probe(const MediaOpenRequest& request) {
    if (mp4_family_ && samples_left_behind(format_)) {
        player_diag("Index after the media on an input that cannot seek: none of its samples can be read");
        open_error_ = {MediaOpenFailure::needs_seeking, ""};
        return false;
    }
    // Before the first packet: an HLS master fetches the segments of every variant left undiscarded.
    program_ = keep_matching_program(format_, request);

    const int r = avformat_find_stream_info(format_, nullptr);
    if (timed_out()) {
        // Whatever it read by then, the rest did not come in time.
        player_diag("Failed to find stream info: no answer in time");
        open_error_ = {MediaOpenFailure::no_answer, ""};
        return false;
    }
    if (r < 0) {
        player_diag("Failed to find stream info");
        open_error_ = {MediaOpenFailure::unreadable, av_error_text(r)};
        return false;
    }
    read_duration(request.is_live);
    return true;
}

void MediaInput::read_duration(bool requested_live) {
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        duration_s_ = static_cast<double>(format_->duration) / 1000000.0;
    }
    // A playlist without an end (no duration) is live whatever the request says.
    live_ = requested_live || (hls_mode_ && duration_s_ <= 0.0);
}

bool MediaInput::setup_video() {
    int index = choose_video_stream(format_, program_);
    if (index < 0) return false;
    AVStream* stream = format_->streams[index];
    const char* codec = avcodec_get_name(stream->codecpar->codec_id);
    if (stream->codecpar->format < 0 || stream->codecpar->width <= 0 || stream->codecpar->height <= 0) {
        // The probe read none of its pictures (the data could not be reached,
        // or was cut off): the stream is there, only unread.
        unread_video_ = std::string("its picture format is unknown: FFmpeg read none of its pictures (") + codec + ")";
        return false;
    }
    AVCodecContext* decoder = open_decoder(*stream, true);
    if (!decoder) {
        unread_video_ = std::string("no decoder here reads its pictures (") + codec + ")";
        return false;
    }
    if (!scaler_.prepare(decoder->width, decoder->height, decoder->pix_fmt)) {
        unread_video_ = std::string("its pictures cannot be converted for display (") + codec + ")";
        avcodec_free_context(&decoder);
        return false;
    }
    video_decoder_ = decoder;
    video_stream_index_ = index;
    width_ = decoder->width;
    height_ = decoder->height;
    AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
    frame_interval_s_ = rate.num >= 1 && rate.den >= 1 ? av_q2d(av_inv_q(rate)) : 1.0 / 30.0;
    return true;
}

bool MediaInput::setup_audio(int32_t rate, int32_t channels) {
    int index = choose_audio_stream(format_, program_);
    if (index < 0) return false;
    AVCodecContext* decoder = open_decoder(*format_->streams[index], false);
    if (!decoder) return false;
    resampler_.set_output(rate, channels);
    if (!resampler_.prepare(decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate)) {
        resampler_.reset();
        avcodec_free_context(&decoder);
        return false;
    }
    audio_decoder_ = decoder;
    audio_stream_index_ = index;
    return true;
}

void MediaInput::discard_unused() {
    discard_streams_except(format_, video_stream_index_, audio_stream_index_);
}

bool MediaInput::holds_audio_or_video() const {
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVMediaType type = format_->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) return true;
    }
    return false;
}

bool MediaInput::discontinuous() const {
    return format_->iformat && (format_->iformat->flags & AVFMT_TS_DISCONT);
}

const AVStream* MediaInput::stream(int index) const {
    return format_->streams[index];
}

bool MediaInput::cut_short() const {
    return mp4_family_ && format_ != nullptr && samples_past_end(format_);
}

void MediaInput::close() {
    scaler_.reset();
    resampler_.reset();
    avcodec_free_context(&video_decoder_);
    avcodec_free_context(&audio_decoder_);
    if (format_) avformat_close_input(&format_);
    program_ = -1;
    video_stream_index_ = -1;
    audio_stream_index_ = -1;
    width_ = height_ = 0;
    duration_s_ = 0.0;
    hls_mode_ = false;
    live_ = false;
    seekable_ = true;
    mp4_family_ = false;
    unread_video_.clear();
}

}  // namespace kelvane::plugin::rivulo
