/*
 * Wraps one MediaPlayer that is made on first use. begin_open creates the player, or stops and
 * reuses the existing one, then hands it the host and the stored volume before opening. The other
 * calls forward to the player and answer a neutral value (false, 0, null or none) while no player
 * exists. start is the exception: it dereferences the player, so an open must have made one first.
 * step caps each update and reports whether the player ended stopped.
 */
#include "rivulo/session/session_player.h"

#include <algorithm>

#include "rivulo/player/media_player.h"

namespace kelvane::plugin::rivulo {

namespace {

// The player never steps further than this in one go, so a long host frame
// (a hitch, a debugger) does not skip a burst of frames at once.
constexpr double kMaxPlayerStepS = 0.05;

}  // namespace

SessionPlayer::SessionPlayer(KelvaneHost* host) : host_(host) {}

SessionPlayer::~SessionPlayer() {
    // Halts the current stream before the player object is destroyed.
    if (player_) player_->stop();
    player_.reset();
}

bool SessionPlayer::active() const {
    if (!player_) return false;
    const PlayState p = player_->play_state();
    return p == PlayState::playing || p == PlayState::paused;
}

void SessionPlayer::set_volume(float volume) {
    volume_ = volume;
    if (player_) player_->set_volume(volume);
}

void SessionPlayer::begin_open(const MediaOpenRequest& request) {
    if (player_) {
        player_->stop();
    } else {
        player_ = std::make_unique<MediaPlayer>();
    }
    // Host and volume are given again on every open, so a reused player also carries the latest
    // volume.
    player_->set_host(host_);
    player_->set_volume(volume_);
    player_->begin_open(request);
}

OpenProgress SessionPlayer::poll_open() {
    return player_ ? player_->poll_open() : OpenProgress::none;
}

bool SessionPlayer::opens_ending() const {
    return player_ && player_->opens_ending();
}

MediaOpenError SessionPlayer::open_error() const {
    return player_ ? player_->open_error() : MediaOpenError{};
}

void SessionPlayer::start(bool paused) {
    player_->play();
    if (paused) player_->pause();
}

void SessionPlayer::pause() {
    if (player_) player_->pause();
}

void SessionPlayer::resume() {
    if (player_) player_->play();
}

void SessionPlayer::stop() {
    if (player_) player_->stop();
}

bool SessionPlayer::step(double dt_s) {
    if (!player_) return false;
    // The step is capped, so a 0.2 s frame advances the player by only 0.05 s. Whether it is then
    // stopped is read after the update.
    player_->update(std::min(dt_s, kMaxPlayerStepS));
    return player_->play_state() == PlayState::stopped;
}

double SessionPlayer::position() const {
    // Position and duration come from the player only while a stream is open; otherwise 0.
    return player_ && player_->is_open() ? player_->position() : 0.0;
}

double SessionPlayer::duration() const {
    return player_ && player_->is_open() ? player_->duration_s() : 0.0;
}

const VideoFrame* SessionPlayer::video_frame() const {
    return player_ && player_->has_frame() ? &player_->current_frame() : nullptr;
}

uint64_t SessionPlayer::video_frame_counter() const {
    return player_ ? player_->presented_frames() : 0;
}

}  // namespace kelvane::plugin::rivulo
