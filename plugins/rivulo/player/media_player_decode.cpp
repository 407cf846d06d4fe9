// The decode thread: demultiplexing, the video path and the audio path.
#include <algorithm>
#include <chrono>
#include <thread>

#include "rivulo/player/diagnostics.h"
#include "rivulo/player/media_player.h"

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
// Longer gaps are not bridged with silence: the clock moves on to the audio.
constexpr double kMaxPadS = 10.0;

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

double MediaPlayer::relative_time(int64_t timestamp, int stream_index) const {
    double t = static_cast<double>(timestamp) * av_q2d(format_->streams[stream_index]->time_base);
    return t - start_pts_s_;
}

void MediaPlayer::decode_main() {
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
        static_cast<size_t>(kBacklogS * output_rate_) * static_cast<size_t>(std::max(output_channels_, 1));
    while (running_.load()) {
        const DecodeStep step = before_read(backlog_limit);
        if (step == DecodeStep::stop) break;
        if (step == DecodeStep::again) continue;

        int r = av_read_frame(format_, packet);
        if (r < 0) {
            if (read_failed(r)) break;
            continue;
        }
        read_error_count_ = 0;
        route_packet(packet);
        av_packet_unref(packet);
    }
    finish_decoding(packet);
}

MediaPlayer::DecodeStep MediaPlayer::before_read(size_t backlog_limit) {
    flush_audio();
    if (audio_backlog_.size() > backlog_limit) {
        // The host is the pace: decode no further ahead of it.
        wait_for_audio_room(backlog_limit);
        return DecodeStep::again;
    }
    if (video_stream_index_ < 0 && !audio_enabled_.load()) {
        // Audio alone with nowhere to play it: nothing to do.
        stream_end_.store(StreamEnd::end_of_input);
        return DecodeStep::stop;
    }
    if (video_stream_index_ >= 0 && frame_queue_.full()) {
        // Wait for presentation to make room, unless the audio is running
        // low: then read on and hold the video packets back compressed.
        if (!audio_running_low() || held_video_.full()) {
            frame_queue_.wait_for_room(kQueueWait);
            return DecodeStep::again;
        }
    } else if (!held_video_.empty()) {
        AVPacket* held = held_video_.pop();
        decode_video_packet(held, false);
        av_packet_free(&held);
        return DecodeStep::again;
    }
    return DecodeStep::read;
}

void MediaPlayer::route_packet(AVPacket* packet) {
    if (hls_mode_ && (packet->flags & AV_PKT_FLAG_CORRUPT)) return;
    if (packet->stream_index == video_stream_index_) {
        if (!held_video_.empty() || frame_queue_.full()) {
            if (!held_video_.push(packet)) decode_video_packet(packet, false);
        } else {
            decode_video_packet(packet, false);
        }
    } else if (packet->stream_index == audio_stream_index_ && audio_enabled_.load()) {
        decode_audio_packet(packet);
    }
}

void MediaPlayer::finish_decoding(AVPacket* packet) {
    // What was decoded is heard before the thread ends.
    wait_for_audio_room(0);
    audio_backlog_.clear();
    held_video_.clear();
    av_packet_free(&packet);
    av_frame_free(&work_frame_);
    running_.store(false);
    frame_queue_.notify_all();
}

bool MediaPlayer::read_failed(int error) {
    if (!running_.load() || error == AVERROR_EXIT) return true;  // stopped from outside
    if (error == AVERROR(EAGAIN) && !hls_mode_) {
        sleep_ms(5);
        return false;
    }
    bool end_of_input = error == AVERROR_EOF;
    // The IO layer reports a broken connection as the end of the data and
    // keeps the real error aside.
    if (end_of_input && format_->pb && format_->pb->error < 0) {
        error = format_->pb->error;
        end_of_input = false;
    }
    if (!hls_mode_ || (end_of_input && !live_)) {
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

void MediaPlayer::flush_live_input() {
    avformat_flush(format_);
    if (video_decoder_) avcodec_flush_buffers(video_decoder_);
    if (audio_decoder_) avcodec_flush_buffers(audio_decoder_);
    held_video_.clear();
}

void MediaPlayer::drain_decoders() {
    // Frame threads and reordering keep the last pictures inside the decoder
    // until it is told the input has ended.
    while (!held_video_.empty() && running_.load()) {
        AVPacket* held = held_video_.pop();
        decode_video_packet(held, true);
        av_packet_free(&held);
    }
    if (video_decoder_) decode_video_packet(nullptr, true);
    if (audio_decoder_ && audio_enabled_.load()) decode_audio_packet(nullptr);
}

void MediaPlayer::decode_video_packet(const AVPacket* packet, bool wait_for_room) {
    int r = avcodec_send_packet(video_decoder_, packet);
    if (r < 0 && r != AVERROR_EOF && hls_mode_) {
        player_diag("Ignoring live video packet decode error: %s", av_error_text(r).c_str());
        avcodec_flush_buffers(video_decoder_);
        return;
    }
    AVFrame* frame = work_frame_;
    while (running_.load()) {
        r = avcodec_receive_frame(video_decoder_, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            if (hls_mode_) {
                player_diag("Ignoring live video frame decode error: %s", av_error_text(r).c_str());
                avcodec_flush_buffers(video_decoder_);
            }
            break;
        }
        on_video_frame(frame, wait_for_room);
        av_frame_unref(frame);
    }
}

void MediaPlayer::on_video_frame(AVFrame* frame, bool wait_for_room) {
    int64_t timestamp = frame->best_effort_timestamp;
    double t;
    if (timestamp == AV_NOPTS_VALUE) {
        t = next_video_s_;  // a missing time continues from the previous frame
    } else {
        if (!start_pts_known_) {
            start_pts_s_ = static_cast<double>(timestamp) * av_q2d(format_->streams[video_stream_index_]->time_base);
            start_pts_known_ = true;
        }
        int jumps = video_timeline_.jumps();
        t = video_timeline_.map(relative_time(timestamp, video_stream_index_), frame_interval_s_);
        if (video_timeline_.jumps() != jumps) timeline_jumps_.fetch_add(1);
    }
    t = std::max(t, 0.0);
    next_video_s_ = t + frame_interval_s_;
    while (wait_for_room && running_.load() && frame_queue_.full()) {
        frame_queue_.wait_for_room(kQueueWait);
        flush_audio();
    }

    VideoFrame out;
    out.pixels = frame_queue_.spare_buffer(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 4);
    int converters = scaler_.rebuilds();
    if (!scaler_.convert(*frame, out)) {
        frame_queue_.recycle(std::move(out.pixels));
        return;  // a picture of impossible size or format is skipped, never overrun
    }
    if (scaler_.rebuilds() != converters) video_converters_.fetch_add(scaler_.rebuilds() - converters);
    out.pts_s = t;
    if (!first_video_logged_) {
        first_video_logged_ = true;
        player_diag("First video frame decoded pts=%.3f size=%dx%d", t, out.width, out.height);
    }
    frame_queue_.push(std::move(out));
    decoded_until_s_.store(t);
    decoded_frames_.fetch_add(1);
}

void MediaPlayer::decode_audio_packet(const AVPacket* packet) {
    int r = avcodec_send_packet(audio_decoder_, packet);
    if (r < 0 && r != AVERROR_EOF && hls_mode_) {
        player_diag("Ignoring live audio packet decode error: %s", av_error_text(r).c_str());
        avcodec_flush_buffers(audio_decoder_);
        return;
    }
    AVFrame* frame = work_frame_;
    while (running_.load()) {
        r = avcodec_receive_frame(audio_decoder_, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            if (hls_mode_) {
                player_diag("Ignoring live audio frame decode error: %s", av_error_text(r).c_str());
                avcodec_flush_buffers(audio_decoder_);
            }
            break;
        }
        on_audio_frame(frame);
        av_frame_unref(frame);
    }
}

void MediaPlayer::on_audio_frame(AVFrame* frame) {
    double duration = frame->sample_rate > 0 ? static_cast<double>(frame->nb_samples) / frame->sample_rate : 0.0;
    int64_t timestamp = frame->best_effort_timestamp;
    double t;
    if (timestamp == AV_NOPTS_VALUE) {
        t = next_audio_s_;
    } else {
        if (!start_pts_known_) {
            start_pts_s_ = static_cast<double>(timestamp) * av_q2d(format_->streams[audio_stream_index_]->time_base);
            start_pts_known_ = true;
        }
        int jumps = audio_timeline_.jumps();
        t = audio_timeline_.map(relative_time(timestamp, audio_stream_index_), duration);
        if (audio_timeline_.jumps() != jumps) timeline_jumps_.fetch_add(1);
    }
    next_audio_s_ = t + duration;

    // The resampler holds a few samples back: what comes out now started that much earlier.
    double held_back_s = static_cast<double>(resampler_.delay_frames()) / output_rate_;
    int converters = resampler_.rebuilds();
    int produced = resampler_.convert(*frame, audio_block_);
    if (resampler_.rebuilds() != converters) audio_converters_.fetch_add(resampler_.rebuilds() - converters);
    if (produced <= 0) return;
    if (!first_audio_logged_) {
        first_audio_logged_ = true;
        player_diag("First audio chunk converted samples=%zu rate=%d channels=%d", audio_block_.size(), output_rate_,
                    output_channels_);
    }
    if (!audio_.stream()) return;  // converted while no host stream exists: dropped
    pad_audio_to_clock(t - held_back_s);
    audio_clock_.begin_block(t - held_back_s, produced);
    queue_audio(audio_block_.data(), audio_block_.size());
}

void MediaPlayer::queue_audio(const float* samples, size_t count) {
    audio_backlog_.append(samples, count);
    flush_audio();
}

void MediaPlayer::flush_audio() {
    if (audio_backlog_.empty()) return;
    size_t taken =
        audio_backlog_.flush([this](const float* samples, int32_t count) { return audio_.write_some(samples, count); });
    if (taken > 0) audio_clock_.add_written_floats(static_cast<int64_t>(taken));
}

void MediaPlayer::wait_for_audio_room(size_t limit_floats) {
    // A full host buffer is no error: it is offered again every millisecond
    // for as long as the thread runs (stop ends the wait at once).
    flush_audio();
    while (running_.load() && audio_backlog_.size() > limit_floats && audio_.stream()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        flush_audio();
    }
}

bool MediaPlayer::host_ran_dry() {
    // The update thread judges from a count that trails each write by a
    // moment, so it can see a full host as dry; silence queued then would
    // sit in the middle of the sound. Here, where writes are made and
    // counted, the count is exact: the host was dry only if everything
    // written by now had been played at the position it judged from.
    if (!audio_backlog_.empty()) return false;
    return audio_clock_.written_s() - published_position_s_.load() <= kStarvedS;
}

void MediaPlayer::pad_audio_to_clock(double block_time_s) {
    // Audio that starts a run (the first, or the first after the host ran
    // dry) may belong later than the clock shows: audio starting seconds
    // after the video, or coming back after a gap. Silence up to its time
    // keeps it there; played at once it would pull the clock ahead and skip
    // the pictures in between.
    if (audio_clock_.started() && (!audio_starved_.load() || !host_ran_dry())) return;
    double clock_s = published_clock_s_.load();
    double lead_s = block_time_s - clock_s;
    if (lead_s <= AudioClock::kResyncS || lead_s > kMaxPadS) return;
    auto frames = static_cast<int64_t>(lead_s * output_rate_);
    audio_clock_.begin_block(clock_s, frames);
    silence_.assign(static_cast<size_t>(frames) * static_cast<size_t>(output_channels_), 0.0f);
    queue_audio(silence_.data(), silence_.size());
    silence_.clear();
    // The run now begins at the clock: the host is no longer dry.
    audio_starved_.store(false);
}

}  // namespace kelvane::plugin::rivulo
