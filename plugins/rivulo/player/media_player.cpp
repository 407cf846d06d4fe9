#include "rivulo/player/media_player.h"

#include <string>
#include <utility>

#include "rivulo/player/diagnostics.h"

namespace kelvane::plugin::rivulo {

MediaPlayer::MediaPlayer() = default;

MediaPlayer::~MediaPlayer() {
    stop();
    presenter_.clear();
    frame_queue_.clear();
}

void MediaPlayer::set_host(KelvaneHost* host) {
    audio_.set_host(host);
}

void MediaPlayer::begin_open(const MediaOpenRequest& request) {
    stop();
    open_error_ = MediaOpenError{};
    // The host is asked here, on its own thread; the worker only reads the answer.
    audio_.choose_format();
    InputOpenSettings settings;
    settings.request = request;
    settings.audio_rate = audio_.rate();
    settings.audio_channels = audio_.channels();
    settings.audio_output = audio_.can_create();
    const uint64_t number = ++open_number_;
    const JobStart started = opens_.start(
        number,
        [&jobs = opens_, number, settings = std::move(settings)](OpenJobs::Job& job) {
            OpenedInput opened = open_input(settings, job.cancel);
            opened.number = number;
            jobs.finish(job, std::move(opened));
        },
        [number](const std::string& reason) {
            OpenedInput failed;
            failed.number = number;
            failed.error = {MediaOpenFailure::other, reason};
            return failed;
        });
    if (started != JobStart::started) {
        player_diag("No thread to open the input on");
        OpenedInput failed;
        failed.number = number;
        failed.error = {MediaOpenFailure::other, "no thread could be started to open it"};
        opens_.queue(std::move(failed));
    }
    opening_ = true;
}

OpenProgress MediaPlayer::poll_open() {
    opens_.take(handed_over_);
    OpenProgress progress = opening_ ? OpenProgress::opening : OpenProgress::none;
    for (OpenedInput& opened : handed_over_) {
        // What a cancelled open opened (or not) is only let go.
        if (!opening_ || opened.number != open_number_) continue;
        opening_ = false;
        if (!opened.input) {
            open_error_ = opened.error;
            progress = OpenProgress::failed;
        } else {
            take_over(opened);
            progress = OpenProgress::opened;
        }
    }
    // An input a cancelled open made is closed here, on the host thread:
    // closing never waits on the network.
    handed_over_.clear();
    return progress;
}

bool MediaPlayer::opens_ending() const {
    const size_t current = opening_ && opens_.running(open_number_) ? 1 : 0;
    return opens_.unfinished() > current;
}

void MediaPlayer::take_over(OpenedInput& opened) {
    input_ = std::move(opened.input);
    decoder_.use_input(*input_);
    decoder_.clear_outcome();
    audio_.set_enabled(opened.audio);
    decoder_.start_input();
    clock_.start_audio(audio_.rate(), audio_.channels());
    presenter_.reset_dropped();
    frame_queue_.set_limits(input_->hls_mode() ? hls_queue_limits() : file_queue_limits());
}

void MediaPlayer::close() {
    input_->close();
    decoder_.forget_input();
}

void MediaPlayer::stop() {
    if (opening_) {
        // Its worker gives up at its next check; poll_open() lets go of what it leaves.
        (void)opens_.cancel(open_number_);
        opening_ = false;
    }
    input_->abort_io();
    // The host's stop may release a write the decode thread is waiting in.
    audio_.stop();
    decoder_.stop();
    audio_.release();
    close();
    play_state_ = PlayState::stopped;
    clock_.stop();
    audio_.set_enabled(false);
    presenter_.clear();
    frame_queue_.clear();
}

void MediaPlayer::play() {
    if (!is_open()) return;
    if (play_state_ == PlayState::paused) {
        play_state_ = PlayState::playing;
        audio_.resume();
        return;
    }
    if (play_state_ == PlayState::playing) return;
    audio_.open();
    clock_.restart();
    play_state_ = PlayState::playing;
    decoder_.start();
}

void MediaPlayer::pause() {
    if (play_state_ != PlayState::playing) return;
    play_state_ = PlayState::paused;
    clock_.pause();
    audio_.pause();
}

void MediaPlayer::set_volume(float volume) {
    audio_.set_volume(volume);
}

void MediaPlayer::update(double dt_s) {
    if (play_state_ != PlayState::playing) return;
    double clock_s = clock_.advance(dt_s, audio_);
    presenter_.present(clock_s, dt_s, input_->frame_interval_s());
    // The end: the decode thread is done, every frame was taken and the host
    // has played what it was given.
    if (!decoder_.running() && frame_queue_.size() == 0 && !clock_.audio_tail()) {
        play_state_ = PlayState::stopped;
        // Nothing more comes for the host's stream: left running it would
        // stand "playing" in the host's list for as long as the session keeps
        // this player. Paused, it keeps what it played until the player closes.
        audio_.pause();
    }
}

std::optional<UnplayedEnd> MediaPlayer::unplayed_end() const {
    if (play_state_ != PlayState::stopped || !is_open() || decoder_.stream_end() == StreamEnd::none) return {};
    if (decoder_.counts().decoded_frames.load() > 0 || clock_.audio().written_frames() > 0) return {};
    UnplayedEnd end;
    end.seekable = input_->seekable();
    end.mp4_family = input_->mp4_family();
    end.cut_short = input_->cut_short();
    end.unread_video = input_->unread_video();
    if (decoder_.stream_end() == StreamEnd::read_error) end.read_error = decoder_.read_error();
    return end;
}

PlayerStats MediaPlayer::stats() const {
    const DecodeCounts& counts = decoder_.counts();
    PlayerStats s;
    s.decoded_frames = counts.decoded_frames.load();
    s.decoded_until_s = counts.decoded_until_s.load();
    s.dropped_frames = presenter_.dropped_frames();
    s.overflow_frames = frame_queue_.overflow_drops();
    s.audio_frames = static_cast<uint64_t>(clock_.audio().written_frames());
    s.video_converters = counts.video_converters.load();
    s.audio_converters = counts.audio_converters.load();
    s.audio_runs = clock_.audio().runs();
    s.timeline_jumps = decoder_.timeline_jumps();
    return s;
}

}  // namespace kelvane::plugin::rivulo
