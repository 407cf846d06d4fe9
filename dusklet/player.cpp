/*
 * Generates a sine tone for one bridge on a dedicated thread. Control calls from any thread change
 * state under mutex_ and queue state events. The thread's run loop delivers queued events first,
 * then advances playback one 10 ms tick at a time, paced either by the steady clock or, when the
 * registry's manual clock is on, by the ticks requested through add_ticks. Each tick fills a
 * block, offers its untaken samples to the audio callback and advances the position by what was
 * taken. Both callbacks run with the lock released, and track keys detect changes made meanwhile.
 */
#include "dusklet/player.h"

#include "dusklet/registry.h"
#include "dusklet/text_out.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace kelvane::dusklet {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Peak level of the tone before volume scales it; at volume 1, samples stay within ±0.25.
constexpr double kAmplitude = 0.25;
// 440 Hz at 48 kHz advances the phase by 11/1200 of a turn per frame, so the
// phase of any frame is exact in integers however long the track plays.
constexpr int64_t kPhaseStep = 11;
// For example, frame 200 has step 2200 mod 1200 = 1000, which is 1000/1200 of a turn; the modulo
// keeps the value small before it is converted to double.
constexpr int64_t kPhaseTurn = 1200;

// Keys only have to differ from every earlier one; one counter for the whole
// process keeps them distinct across bridges too.
std::atomic<uint64_t> g_next_track_key{1};

uint64_t next_track_key() {
    // fetch_add returns the value before incrementing, so the first key issued is 1 and each call
    // gets a larger one.
    return g_next_track_key.fetch_add(1);
}

}  // namespace

Player::~Player() {
    // A player that was never started, or was already joined or detached, has nothing to stop.
    if (thread_.joinable()) stop(nullptr);
}

void Player::start() {
    std::lock_guard lock(mutex_);
    // Reserving one full block up front means fill_block's pushes need not reallocate.
    block_.reserve(static_cast<size_t>(kBlockFrames) * SP_AUDIO_CHANNELS);
    thread_ = std::thread([this] { run(); });
    // thread_id_ is written under mutex_, which on_own_thread and stop also hold when they compare
    // it.
    thread_id_ = thread_.get_id();
    // Only a debugging aid: the thread works without its name.
    (void)pthread_setname_np(thread_.native_handle(), "dusklet-player");
}

bool Player::on_own_thread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == thread_id_;
}

void Player::stop(std::shared_ptr<void> keep_alive) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) return;
    // stopping_ and both notifications wake the run loop and any wait_settled caller.
    stopping_ = true;
    wake_.notify_all();
    settled_.notify_all();
    // From inside a callback the thread cannot join itself, so it is detached and holds keep_alive
    // until run releases it after the callback returns.
    if (std::this_thread::get_id() == thread_id_) {
        keep_alive_ = std::move(keep_alive);
        thread_.detach();
        return;
    }
    // Waits for run to set exited_, warns once if a callback is still running after 2 s, then
    // keeps waiting with no limit.
    if (!settled_.wait_for(lock, 2s, [&] { return exited_; })) {
        std::fprintf(stderr, "dusklet: sp_bridge_destroy is waiting for a callback that has not returned for 2 s\n");
        settled_.wait(lock, [&] { return exited_; });
    }
    lock.unlock();
    // join then waits only for the thread's last steps after it released mutex_, such as dropping
    // keep.
    thread_.join();
}

void Player::set_audio_callback(sp_audio_callback callback, void* user) {
    std::lock_guard lock(mutex_);
    audio_callback_ = callback;
    audio_user_ = user;
}

void Player::set_state_callback(sp_state_callback callback, void* user) {
    std::lock_guard lock(mutex_);
    state_callback_ = callback;
    state_user_ = user;
}

void Player::play(const CatalogueItem& item) {
    std::lock_guard lock(mutex_);
    // play always restarts: a new key marks any block in flight as stale, and the position, end
    // flag and pending seek are reset.
    has_track_ = true;
    track_ = Track{item.uri,
                   item.name.value_or(""),
                   item.artist.value_or(""),
                   item.album.value_or(""),
                   item.art_url.value_or(""),
                   item.duration_ms};
    key_ = next_track_key();
    playing_ = true;
    ended_ = false;
    delivered_floats_ = 0;
    seek_.reset();
    queue_event();
}

void Player::pause() {
    std::lock_guard lock(mutex_);
    // Pausing without a track, or while already paused, queues no event.
    if (!has_track_ || !playing_) return;
    playing_ = false;
    queue_event();
}

void Player::resume() {
    std::lock_guard lock(mutex_);
    // An ended track cannot resume; only play starts it again.
    if (!has_track_ || playing_ || ended_) return;
    playing_ = true;
    queue_event();
}

void Player::stop_track() {
    std::lock_guard lock(mutex_);
    if (!has_track_) return;
    has_track_ = false;
    track_ = Track{};
    // A fresh key makes a tick whose audio callback is still running discard its result.
    key_ = next_track_key();
    playing_ = false;
    ended_ = false;
    delivered_floats_ = 0;
    seek_.reset();
    queue_event();
}

void Player::set_volume(float volume) {
    std::lock_guard lock(mutex_);
    // Takes effect from the next block filled; samples already in block_ keep their old gain.
    volume_ = volume;
}

void Player::seek(uint32_t position_ms) {
    std::lock_guard lock(mutex_);
    if (!has_track_) return;
    // Only the latest target is kept, and the thread applies it at its next tick; on the real
    // clock, the wake lets a paused player apply it without waiting for play.
    seek_ = position_ms;
    wake_.notify_all();
}

void Player::fill_snapshot(sp_playback_snapshot& out) const {
    std::lock_guard lock(mutex_);
    // Zeroing first means no fields or padding carry stale bytes.
    std::memset(&out, 0, sizeof out);
    out.track_key = key_;
    out.playing = playing_ ? 1 : 0;
    out.sample_rate = SP_AUDIO_SAMPLE_RATE;
    out.channels = SP_AUDIO_CHANNELS;
    out.ended = ended_ ? 1 : 0;
    out.position_ms = position_ms_locked();
    // Without a track the duration reads 0, and since stop_track also empties track_, the text
    // fields come out empty.
    out.duration_ms = has_track_ ? track_.duration_ms : 0;
    copy_text(out.track_uri, sizeof out.track_uri, track_.uri);
    copy_text(out.track_name, sizeof out.track_name, track_.name);
    copy_text(out.artist, sizeof out.artist, track_.artist);
    copy_text(out.album, sizeof out.album, track_.album);
    copy_text(out.art_url, sizeof out.art_url, track_.art_url);
}

int32_t Player::position_ms() const {
    std::lock_guard lock(mutex_);
    return position_ms_locked();
}

int32_t Player::position_ms_locked() const {
    // Counts whole milliseconds of taken frames: at the stereo 48 kHz the class comment gives,
    // 9600 floats are 4800 frames, or 100 ms.
    return static_cast<int32_t>(delivered_floats_ / SP_AUDIO_CHANNELS / kFramesPerMs);
}

int64_t Player::duration_floats() const {
    // The track's length in samples across all channels, the unit delivered_floats_ counts in;
    // 1000 ms gives 96000 at stereo 48 kHz.
    return static_cast<int64_t>(track_.duration_ms) * kFramesPerMs * SP_AUDIO_CHANNELS;
}

void Player::clock_changed() {
    std::lock_guard lock(mutex_);
    // Marking pending ticks as done lets wait_settled return instead of waiting for them.
    ticks_done_ = ticks_requested_;  // ticks asked for under the other clock are void
    carry_ms_ = 0;
    wake_.notify_all();
    settled_.notify_all();
}

void Player::add_ticks(int32_t ms) {
    std::lock_guard lock(mutex_);
    // A negative ms counts as 0, and leftovers under one block carry over: 7 ms carried plus 25 ms
    // makes 3 ticks and carries 2.
    int32_t total = carry_ms_ + std::max(ms, 0);
    ticks_requested_ += static_cast<uint64_t>(total / kBlockMs);
    carry_ms_ = total % kBlockMs;
    wake_.notify_all();
}

bool Player::wait_settled(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // Settled when the thread has exited, or when every requested tick has run and every queued
    // event has been delivered; false if the deadline passes first.
    return settled_.wait_until(lock, deadline, [&] {
        return exited_ || (ticks_done_ >= ticks_requested_ && events_delivered_ >= events_queued_);
    });
}

void Player::end_track() {
    std::lock_guard lock(mutex_);
    // Forces the end as if the last sample had been taken.
    if (has_track_ && !ended_) finish_track();
}

void Player::emit_state(bool null_strings) {
    std::lock_guard lock(mutex_);
    queue_event(null_strings);
}

void Player::queue_event(bool null_strings) {
    // Each event snapshots the state at the moment it is queued, so a later callback reports it as
    // it was then.
    StateEvent ev;
    ev.playing = playing_ ? 1 : 0;
    ev.position_ms = position_ms_locked();
    ev.duration_ms = has_track_ ? track_.duration_ms : 0;
    ev.uri = track_.uri;
    ev.name = track_.name;
    ev.artist = track_.artist;
    ev.album = track_.album;
    ev.art_url = track_.art_url;
    ev.null_strings = null_strings;
    events_.push_back(std::move(ev));
    // events_queued_ and events_delivered_ only grow, which lets wait_settled compare them.
    ++events_queued_;
    wake_.notify_all();
}

void Player::finish_track() {
    playing_ = false;
    ended_ = true;
    // The position jumps to the full duration so snapshots show the end, and the unoffered rest of
    // the block is dropped.
    delivered_floats_ = duration_floats();
    block_.clear();
    block_from_ = 0;
    queue_event();
}

void Player::apply_seek(uint32_t target_ms) {
    if (!has_track_ || ended_) return;
    // A target past the end clamps to the duration, which then finishes the track.
    int64_t target = std::min<int64_t>(target_ms, track_.duration_ms);
    delivered_floats_ = target * kFramesPerMs * SP_AUDIO_CHANNELS;
    block_.clear();  // what was left of the old position is not offered again
    block_from_ = 0;
    if (delivered_floats_ >= duration_floats()) {
        finish_track();
        return;
    }
    queue_event();
}

void Player::fill_block() {
    // Tagging the block with the current key lets tick refill it when the track changes.
    block_key_ = key_;
    block_from_ = 0;
    block_.clear();
    int64_t first = delivered_floats_ / SP_AUDIO_CHANNELS;
    // With 300 frames left, the block holds 300 rather than the full 480; with none left it is
    // empty, which tick treats as the end.
    int64_t remaining = duration_floats() / SP_AUDIO_CHANNELS - first;
    int64_t frames = std::clamp<int64_t>(remaining, 0, kBlockFrames);
    const double gain = kAmplitude * static_cast<double>(volume_);
    for (int64_t i = 0; i < frames; ++i) {
        // Phase comes from the absolute frame number, so consecutive blocks join smoothly and a
        // seek lands at the matching phase.
        int64_t step = ((first + i) * kPhaseStep) % kPhaseTurn;
        double turn = static_cast<double>(step) / static_cast<double>(kPhaseTurn);
        auto v = static_cast<float>(gain * std::sin(2.0 * std::numbers::pi * turn));
        for (int c = 0; c < SP_AUDIO_CHANNELS; ++c) block_.push_back(v);
    }
}

void Player::tick(std::unique_lock<std::mutex>& lock) {
    // A pending seek is applied first, even while paused.
    if (seek_) {
        uint32_t target = *seek_;
        seek_.reset();
        apply_seek(target);
        deliver_events(lock);  // the new position is told before audio from it arrives
        if (stopping_) return;
    }
    if (!has_track_ || !playing_) return;
    // Refills when the track changed or everything on offer was taken; a partly taken block is
    // offered again from where the consumer stopped.
    if (block_key_ != key_ || block_from_ >= block_.size()) fill_block();
    if (block_.empty()) {
        finish_track();
        return;
    }
    const uint64_t key = key_;
    const float* samples = block_.data() + block_from_;
    const auto count = static_cast<int32_t>(block_.size() - block_from_);
    int32_t taken = count;  // without a consumer the audio is dropped and time still passes
    // The callback and its user are copied under the lock, which is then released for the call so
    // control calls can proceed.
    if (sp_audio_callback callback = audio_callback_) {
        void* user = audio_user_;
        lock.unlock();
        taken = callback(samples, count, SP_AUDIO_SAMPLE_RATE, SP_AUDIO_CHANNELS, user);
        lock.lock();
    }
    // An out-of-range return is logged as a fault and clamped, so 600 returned for 480 offered
    // counts as 480.
    if (taken < 0 || taken > count) {
        Registry::get().fault("audio callback", "returned " + std::to_string(taken) + " for " + std::to_string(count) +
                                                    " samples offered");
        taken = std::clamp(taken, 0, count);
    }
    // A new track, a stop or the track's forced end came meanwhile: this block is stale.
    if (key_ != key || ended_) return;
    block_from_ += static_cast<size_t>(taken);
    delivered_floats_ += taken;
    // Reaching the duration ends the track and queues its final event.
    if (delivered_floats_ >= duration_floats()) finish_track();
}

void Player::deliver_events(std::unique_lock<std::mutex>& lock) {
    // Stops early once stopping_ is set, leaving the remaining events undelivered so no state
    // callback follows stop.
    while (!events_.empty() && !stopping_) {
        StateEvent ev = std::move(events_.front());
        events_.pop_front();
        sp_state_callback callback = state_callback_;
        void* user = state_user_;
        lock.unlock();
        if (callback != nullptr) {
            sp_state_record record{};
            record.playing = ev.playing;
            record.position_ms = ev.position_ms;
            record.duration_ms = ev.duration_ms;
            // With null_strings, the text pointers stay null from the zero initialisation;
            // otherwise they point into ev, which lives until the callback returns.
            if (!ev.null_strings) {
                record.track_uri = ev.uri.c_str();
                record.track_name = ev.name.c_str();
                record.artist = ev.artist.c_str();
                record.album = ev.album.c_str();
                record.art_url = ev.art_url.c_str();
            }
            callback(&record, user);
        }
        lock.lock();
        // Counted only after the callback returns, so wait_settled reflects finished deliveries.
        ++events_delivered_;
        settled_.notify_all();
    }
}

void Player::run() {
    std::shared_ptr<void> keep;  // outlives the lock: it may hold the last reference to this player
    {
        std::unique_lock lock(mutex_);
        auto next_tick = Clock::now();
        while (!stopping_) {
            // Pending events go before any audio work, so a state change is reported before the
            // next tick.
            if (!events_.empty()) {
                deliver_events(lock);
                continue;
            }
            // Under the manual clock, one tick runs per requested tick, regardless of wall time.
            if (Registry::get().manual_clock()) {
                if (ticks_done_ < ticks_requested_) {
                    tick(lock);
                    ++ticks_done_;
                    settled_.notify_all();
                    continue;
                }
                // Sleeps until add_ticks, clock_changed or a control call signals wake_.
                wake_.wait(lock);
                next_tick = Clock::now();
                continue;
            }
            // With nothing to play and no seek waiting, the thread sleeps until a control call
            // wakes it; next_tick then restarts from now so no backlog of ticks builds up.
            if (!(has_track_ && playing_) && !seek_) {
                wake_.wait(lock);
                next_tick = Clock::now();
                continue;
            }
            if (Clock::now() < next_tick) {
                wake_.wait_until(lock, next_tick);
                continue;
            }
            tick(lock);
            // Ticks follow a fixed 10 ms grid from the previous target rather than from now, so
            // time spent in callbacks does not make playback drift.
            next_tick += std::chrono::milliseconds(kBlockMs);
            // A consumer that stalled must not be flooded with the blocks it missed.
            auto now = Clock::now();
            // After a 300 ms stall, for example, the schedule restarts 10 ms from now instead of
            // running about 30 ticks at once.
            if (next_tick + 100ms < now) next_tick = now + std::chrono::milliseconds(kBlockMs);
        }
        // exited_ wakes stop and wait_settled; keep_alive_ is moved out while the lock is held and
        // released when keep is destroyed after the lock's scope ends.
        exited_ = true;
        settled_.notify_all();
        keep = std::move(keep_alive_);
    }
}

}  // namespace kelvane::dusklet
