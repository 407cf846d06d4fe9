#include "rivulo/player/media_player.h"

#include <algorithm>

#include "rivulo/player/diagnostics.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kelvane::plugin::rivulo {
namespace {

// A frame more than this behind the clock is never shown.
constexpr double kLateS = 0.1;
// Below this the decoder reads on past a full frame queue to feed the audio.
constexpr double kLowWaterS = 0.1;
// A host position that stays put this long (of playing time) no longer holds
// back the end of the stream.
constexpr double kStuckS = 1.0;

}  // namespace

MediaPlayer::MediaPlayer() = default;

MediaPlayer::~MediaPlayer() {
    stop();
    current_frame_ = {};
    frame_queue_.clear();
}

void MediaPlayer::set_host(KelvaneHost* host) {
    audio_.set_host(host);
}

int MediaPlayer::interrupt_callback(void* opaque) noexcept {
    return static_cast<MediaPlayer*>(opaque)->abort_io_.load() ? 1 : 0;
}

void MediaPlayer::stop() {
    abort_io_.store(true);
    // The host's stop may release a write the decode thread is waiting in.
    audio_.stop();
    running_.store(false);
    frame_queue_.notify_all();
    if (decode_thread_.joinable()) decode_thread_.join();
    audio_.release();
    close();
    play_state_ = PlayState::stopped;
    clock_s_ = 0.0;
    own_s_ = 0.0;
    audio_enabled_.store(false);
    audio_low_.store(false);
    audio_starved_.store(false);
    published_clock_s_.store(0.0);
    published_position_s_.store(0.0);
    has_frame_ = false;
    current_frame_ = {};
    frame_queue_.clear();
}

void MediaPlayer::close() {
    scaler_.reset();
    resampler_.reset();
    avcodec_free_context(&video_decoder_);
    avcodec_free_context(&audio_decoder_);
    if (format_) avformat_close_input(&format_);
    held_video_.clear();
    video_stream_index_ = -1;
    audio_stream_index_ = -1;
    width_ = height_ = 0;
    duration_s_ = 0.0;
    start_pts_s_ = 0.0;
    start_pts_known_ = false;
    hls_mode_ = false;
    live_ = false;
    first_video_logged_ = false;
    first_audio_logged_ = false;
    read_error_count_ = 0;
}

void MediaPlayer::play() {
    if (!is_open()) return;
    if (play_state_ == PlayState::paused) {
        play_state_ = PlayState::playing;
        if (audio_enabled_.load()) audio_.start();
        return;
    }
    if (play_state_ == PlayState::playing) return;
    if (audio_enabled_.load()) {
        if (!audio_.can_create()) {
            player_diag("Host audio playback API is unavailable");
            audio_enabled_.store(false);
        } else if (!audio_.create()) {
            player_diag("Host audio stream creation failed");
            audio_enabled_.store(false);
        } else {
            audio_.set_volume(volume_);
            audio_.start();
        }
    }
    clock_s_ = 0.0;
    own_s_ = 0.0;
    published_clock_s_.store(0.0);
    published_position_s_.store(0.0);
    last_position_s_ = -1.0;
    position_stuck_s_ = 0.0;
    audio_tail_ = false;
    play_state_ = PlayState::playing;
    if (!running_.load()) {
        // A thread that ended by itself at the end of the input is joined first.
        if (decode_thread_.joinable()) decode_thread_.join();
        stream_end_.store(StreamEnd::none);
        running_.store(true);
        decode_thread_ = std::thread(&MediaPlayer::decode_main, this);
    }
}

void MediaPlayer::pause() {
    if (play_state_ != PlayState::playing) return;
    play_state_ = PlayState::paused;
    // A paused host drains nothing: that is no reason to read on past a full frame queue.
    audio_low_.store(false);
    audio_starved_.store(false);
    if (audio_enabled_.load()) audio_.pause();
}

void MediaPlayer::set_volume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    audio_.set_volume(volume_);
}

double MediaPlayer::advance_clock(double dt_s) {
    if (dt_s > 0) own_s_ += dt_s;
    bool starved = false;
    bool low = false;
    audio_tail_ = false;
    // Without a position entry the own clock stands in: the video keeps its
    // pace while the writes pace the audio.
    if (audio_enabled_.load() && audio_.has_position() && audio_clock_.started()) {
        double position = *audio_.position();
        published_position_s_.store(position);
        if (position != last_position_s_) {
            last_position_s_ = position;
            position_stuck_s_ = 0.0;
        } else if (dt_s > 0) {
            position_stuck_s_ += dt_s;
        }
        double buffered = audio_clock_.written_s() - position;
        low = buffered < kLowWaterS;
        if (buffered > kStarvedS) {
            if (auto t = audio_clock_.media_time(position)) own_s_ = *t;
            audio_tail_ = position_stuck_s_ < kStuckS;
        } else {
            // Run dry: the own clock goes on from the last audio time, so the
            // video neither freezes nor waits for audio that may never come.
            starved = true;
        }
    }
    audio_low_.store(low);
    audio_starved_.store(starved);
    published_clock_s_.store(own_s_);
    return own_s_;
}

void MediaPlayer::present(double clock_s, double dt_s) {
    // The newest frame whose time comes before the middle of this host frame
    // is the one closest to its time while on screen; older due frames are
    // skipped rather than shown late one per update.
    double early_s = std::max(0.0, std::min(frame_interval_s_, dt_s)) / 2;
    std::optional<DueFrame> due = frame_queue_.take_due(clock_s, early_s, kLateS);
    if (!due) return;
    dropped_frames_ += due->dropped;
    std::vector<uint8_t> spent = std::move(current_frame_.pixels);
    current_frame_ = std::move(due->frame);
    frame_queue_.recycle(std::move(spent));
    ++presented_frames_;
    has_frame_ = true;
}

void MediaPlayer::update(double dt_s) {
    if (play_state_ != PlayState::playing) return;
    clock_s_ = advance_clock(dt_s);
    present(clock_s_, dt_s);
    // The end: the decode thread is done, every frame was taken and the host
    // has played what it was given.
    if (!running_.load() && frame_queue_.size() == 0 && !audio_tail_) play_state_ = PlayState::stopped;
}

std::string MediaPlayer::read_error() const {
    std::lock_guard lock(error_mutex_);
    return read_error_;
}

void MediaPlayer::set_read_error(const std::string& text) {
    {
        std::lock_guard lock(error_mutex_);
        read_error_ = text;
    }
    stream_end_.store(StreamEnd::read_error);
}

PlayerStats MediaPlayer::stats() const {
    PlayerStats s;
    s.decoded_frames = decoded_frames_.load();
    s.decoded_until_s = decoded_until_s_.load();
    s.dropped_frames = dropped_frames_;
    s.overflow_frames = frame_queue_.overflow_drops();
    s.audio_frames = static_cast<uint64_t>(audio_clock_.written_frames());
    s.video_converters = video_converters_.load();
    s.audio_converters = audio_converters_.load();
    s.audio_runs = audio_clock_.runs();
    s.timeline_jumps = timeline_jumps_.load();
    return s;
}

}  // namespace kelvane::plugin::rivulo
