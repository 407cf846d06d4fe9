#include "rivulo/player/decode_thread.h"

#include <algorithm>
#include <chrono>

#include "rivulo/player/audio_output.h"
#include "rivulo/player/diagnostics.h"
#include "rivulo/player/frame_queue.h"
#include "rivulo/player/media_input.h"
#include "rivulo/player/playback_clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kelvane::plugin::rivulo {
namespace {

// The decode thread never waits longer than this between offers of audio to the host.
constexpr auto kQueueWait = std::chrono::milliseconds(2);
// Audio converted ahead of the host, in seconds.
constexpr double kBacklogS = 1.0;

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends a packet (null: the input has ended) to the decoder and hands each
// frame that comes out to `on_frame`, for as long as `running` holds. A live
// input's decode errors are skipped with the decoder flushed; `kind` names
// the stream in the diagnostic.
template <typename OnFrame>
void decode_packet(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame, bool live, const char* kind,
                   const std::atomic<bool>& running, OnFrame&& on_frame) {
    int r = avcodec_send_packet(decoder, packet);
    if (r < 0 && r != AVERROR_EOF && live) {
        player_diag("Ignoring live %s packet decode error: %s", kind, av_error_text(r).c_str());
        avcodec_flush_buffers(decoder);
        return;
    }
    while (running.load()) {
        r = avcodec_receive_frame(decoder, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            if (live) {
                player_diag("Ignoring live %s frame decode error: %s", kind, av_error_text(r).c_str());
                avcodec_flush_buffers(decoder);
            }
            break;
        }
        on_frame(frame);
        av_frame_unref(frame);
    }
}

}  // namespace

void DecodeThread::clear_outcome() {
    first_video_logged_ = first_audio_logged_ = false;
    read_error_count_ = 0;
    stream_end_.store(StreamEnd::none);
    std::lock_guard lock(error_mutex_);
    read_error_.clear();
}

void DecodeThread::start_input() {
    timing_.start(*input_);
    counts_.decoded_frames.store(0);
    counts_.decoded_until_s.store(0.0);
    counts_.video_converters.store(input_->scaler().rebuilds());
    counts_.audio_converters.store(input_->resampler().rebuilds());
}

void DecodeThread::forget_input() {
    held_video_.clear();
    timing_.forget();
    first_video_logged_ = false;
    first_audio_logged_ = false;
    read_error_count_ = 0;
}

void DecodeThread::start() {
    if (running_.load()) return;
    // A thread that ended by itself at the end of the input is joined first.
    if (thread_.joinable()) thread_.join();
    stream_end_.store(StreamEnd::none);
    running_.store(true);
    thread_ = std::thread(&DecodeThread::run, this);
}

void DecodeThread::stop() {
    running_.store(false);
    frames_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string DecodeThread::read_error() const {
    std::lock_guard lock(error_mutex_);
    return read_error_;
}

void DecodeThread::set_read_error(const std::string& text) {
    {
        std::lock_guard lock(error_mutex_);
        read_error_ = text;
    }
    stream_end_.store(StreamEnd::read_error);
}

bool DecodeThread::audio_running_low() const {
    return output_.enabled() && clock_.audio_low();
}

void DecodeThread::run() {
    AVPacket* packet = av_packet_alloc();
    work_frame_ = av_frame_alloc();
    if (!packet || !work_frame_) {
        av_packet_free(&packet);
        av_frame_free(&work_frame_);
        set_read_error("out of memory");
        running_.store(false);
        return;
    }
    const size_t backlog_limit =
        static_cast<size_t>(kBacklogS * output_.rate()) * static_cast<size_t>(std::max(output_.channels(), 1));
    while (running_.load()) {
        const Step step = before_read(backlog_limit);
        if (step == Step::stop) break;
        if (step == Step::again) continue;

        int r = av_read_frame(input_->format(), packet);
        if (r < 0) {
            if (read_failed(r)) break;
            continue;
        }
        read_error_count_ = 0;
        route_packet(packet);
        av_packet_unref(packet);
    }
    finish(packet);
}

DecodeThread::Step DecodeThread::before_read(size_t backlog_limit) {
    feed_.flush();
    if (feed_.backlog() > backlog_limit) {
        // The host is the pace: decode no further ahead of it.
        feed_.wait_for_room(backlog_limit, running_);
        return Step::again;
    }
    if (!input_->has_video() && !output_.enabled()) {
        // Audio alone with nowhere to play it: nothing to do.
        stream_end_.store(StreamEnd::end_of_input);
        return Step::stop;
    }
    if (input_->has_video() && frames_.full()) {
        // Wait for presentation to make room, unless the audio is running
        // low: then read on and hold the video packets back compressed.
        if (!audio_running_low() || held_video_.full()) {
            frames_.wait_for_room(kQueueWait);
            return Step::again;
        }
    } else if (!held_video_.empty()) {
        AVPacket* held = held_video_.pop();
        decode_video_packet(held, false);
        av_packet_free(&held);
        return Step::again;
    }
    return Step::read;
}

void DecodeThread::route_packet(AVPacket* packet) {
    if (input_->hls_mode() && (packet->flags & AV_PKT_FLAG_CORRUPT)) return;
    if (packet->stream_index == input_->video_stream_index()) {
        if (!held_video_.empty() || frames_.full()) {
            if (!held_video_.push(packet)) decode_video_packet(packet, false);
        } else {
            decode_video_packet(packet, false);
        }
    } else if (packet->stream_index == input_->audio_stream_index() && output_.enabled()) {
        decode_audio_packet(packet);
    }
}

void DecodeThread::finish(AVPacket* packet) {
    // What was decoded is heard before the thread ends.
    feed_.wait_for_room(0, running_);
    feed_.clear();
    held_video_.clear();
    av_packet_free(&packet);
    av_frame_free(&work_frame_);
    running_.store(false);
    frames_.notify_all();
}

bool DecodeThread::read_failed(int error) {
    if (!running_.load() || error == AVERROR_EXIT) return true;  // stopped from outside
    const bool hls = input_->hls_mode();
    if (error == AVERROR(EAGAIN) && !hls) {
        sleep_ms(5);
        return false;
    }
    bool end_of_input = error == AVERROR_EOF;
    // The IO layer reports a broken connection as the end of the data and
    // keeps the real error aside.
    const AVFormatContext* format = input_->format();
    if (end_of_input && format->pb && format->pb->error < 0) {
        error = format->pb->error;
        end_of_input = false;
    }
    if (!hls || (end_of_input && !input_->live())) {
        if (end_of_input) {
            drain_decoders();
            stream_end_.store(StreamEnd::end_of_input);
        } else {
            std::string text = av_error_text(error);
            player_diag("Read error: %s", text.c_str());
            set_read_error(text);
        }
        return true;
    }
    // Live: the playlist grows, or the network comes back; the session decides when to give up.
    ++read_error_count_;
    if (error == AVERROR_EOF || error == AVERROR(EAGAIN)) {
        sleep_ms(5);
        return false;
    }
    if (read_error_count_ <= 3 || read_error_count_ % 100 == 0) {
        player_diag("Live read retry after error: %s (count=%d)", av_error_text(error).c_str(), read_error_count_);
    }
    if (read_error_count_ % 500 == 0) {
        player_diag("Live stream stalled, flushing demux/decoders");
        flush_live_input();
    }
    sleep_ms(std::min(read_error_count_ / 16 + 10, 100));
    return false;
}

void DecodeThread::flush_live_input() {
    avformat_flush(input_->format());
    if (input_->video_decoder()) avcodec_flush_buffers(input_->video_decoder());
    if (input_->audio_decoder()) avcodec_flush_buffers(input_->audio_decoder());
    held_video_.clear();
}

void DecodeThread::drain_decoders() {
    // Frame threads and reordering keep the last pictures inside the decoder
    // until it is told the input has ended.
    while (!held_video_.empty() && running_.load()) {
        AVPacket* held = held_video_.pop();
        decode_video_packet(held, true);
        av_packet_free(&held);
    }
    if (input_->video_decoder()) decode_video_packet(nullptr, true);
    if (input_->audio_decoder() && output_.enabled()) decode_audio_packet(nullptr);
}

void DecodeThread::decode_video_packet(const AVPacket* packet, bool wait_for_room) {
    decode_packet(input_->video_decoder(), packet, work_frame_, input_->hls_mode(), "video", running_,
                  [&](AVFrame* frame) { on_video_frame(frame, wait_for_room); });
}

void DecodeThread::decode_audio_packet(const AVPacket* packet) {
    decode_packet(input_->audio_decoder(), packet, work_frame_, input_->hls_mode(), "audio", running_,
                  [&](AVFrame* frame) { on_audio_frame(frame); });
}

void DecodeThread::on_video_frame(AVFrame* frame, bool wait_for_room) {
    const double t = timing_.video_time(frame->best_effort_timestamp, input_->frame_interval_s());
    while (wait_for_room && running_.load() && frames_.full()) {
        frames_.wait_for_room(kQueueWait);
        feed_.flush();
    }

    VideoFrame out;
    out.pixels = frames_.spare_buffer(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 4);
    VideoConverter& scaler = input_->scaler();
    int converters = scaler.rebuilds();
    if (!scaler.convert(*frame, out)) {
        frames_.recycle(std::move(out.pixels));
        return;  // a picture of impossible size or format is skipped, never overrun
    }
    if (scaler.rebuilds() != converters) counts_.video_converters.fetch_add(scaler.rebuilds() - converters);
    out.pts_s = t;
    if (!first_video_logged_) {
        first_video_logged_ = true;
        player_diag("First video frame decoded pts=%.3f size=%dx%d", t, out.width, out.height);
    }
    frames_.push(std::move(out));
    counts_.decoded_until_s.store(t);
    counts_.decoded_frames.fetch_add(1);
}

void DecodeThread::on_audio_frame(AVFrame* frame) {
    double duration = frame->sample_rate > 0 ? static_cast<double>(frame->nb_samples) / frame->sample_rate : 0.0;
    const double t = timing_.audio_time(frame->best_effort_timestamp, duration);

    // The resampler holds a few samples back: what comes out now started that much earlier.
    AudioConverter& resampler = input_->resampler();
    double held_back_s = static_cast<double>(resampler.delay_frames()) / output_.rate();
    int converters = resampler.rebuilds();
    int produced = resampler.convert(*frame, audio_block_);
    if (resampler.rebuilds() != converters) counts_.audio_converters.fetch_add(resampler.rebuilds() - converters);
    if (produced <= 0) return;
    if (!first_audio_logged_) {
        first_audio_logged_ = true;
        player_diag("First audio chunk converted samples=%zu rate=%d channels=%d", audio_block_.size(), output_.rate(),
                    output_.channels());
    }
    feed_.write_block(t - held_back_s, produced, audio_block_);
}

}  // namespace kelvane::plugin::rivulo
