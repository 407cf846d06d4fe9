#pragma once
#include "dusklet/catalogue.h"
#include "dusklet/dusklet.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvane::dusklet {

// Playback of one bridge. Its thread hands 10 ms blocks of a 48 kHz stereo sine
// to the audio callback and delivers a state callback after every change; the
// functions below are called on any thread and only change state and queue work.
//
// The position counts the frames the audio callback took: what it leaves is
// offered again by the next block's turn, so a consumer that takes nothing
// holds the position still.
class Player {
public:
    static constexpr int32_t kBlockMs = 10;
    static constexpr int32_t kFramesPerMs = SP_AUDIO_SAMPLE_RATE / 1000;
    static constexpr int32_t kBlockFrames = kBlockMs * kFramesPerMs;

    Player() = default;
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void start();
    // Stops the thread and waits for it, so no callback follows. Called on the
    // player's own thread (from inside a callback) it cannot wait: the thread
    // then keeps `keep_alive` and ends once the callback returns.
    void stop(std::shared_ptr<void> keep_alive);
    bool on_own_thread() const;

    void set_audio_callback(sp_audio_callback callback, void* user);
    void set_state_callback(sp_state_callback callback, void* user);

    void play(const CatalogueItem& track);
    void pause();
    void resume();
    void stop_track();
    void set_volume(float volume);
    void seek(uint32_t position_ms);
    void fill_snapshot(sp_playback_snapshot& out) const;
    int32_t position_ms() const;

    // Test controls
    void clock_changed();                                               // the manual clock was switched on or off
    void add_ticks(int32_t ms);                                         // manual clock: play `ms` more
    bool wait_settled(std::chrono::steady_clock::time_point deadline);  // ticks done, callbacks delivered
    void end_track();
    void emit_state(bool null_strings);

private:
    struct StateEvent {
        int32_t playing = 0;
        int32_t position_ms = 0;
        int32_t duration_ms = 0;
        std::string uri, name, artist, album, art_url;
        bool null_strings = false;
    };
    struct Track {
        std::string uri, name, artist, album, art_url;
        int32_t duration_ms = 0;
    };

    void run();
    void tick(std::unique_lock<std::mutex>& lock);
    // Delivers queued state callbacks, with the lock released around each.
    void deliver_events(std::unique_lock<std::mutex>& lock);
    void apply_seek(uint32_t target_ms);
    void finish_track();
    void fill_block();
    void queue_event(bool null_strings = false);
    int64_t duration_floats() const;
    int32_t position_ms_locked() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the thread waits on it
    std::condition_variable settled_;  // waiters for ticks and deliveries

    // Guarded by mutex_.
    sp_audio_callback audio_callback_ = nullptr;
    void* audio_user_ = nullptr;
    sp_state_callback state_callback_ = nullptr;
    void* state_user_ = nullptr;
    bool has_track_ = false;
    Track track_;
    uint64_t key_ = 0;
    bool playing_ = false;
    bool ended_ = false;
    int64_t delivered_floats_ = 0;  // of the current track
    float volume_ = 1.0f;
    std::optional<uint32_t> seek_;
    std::deque<StateEvent> events_;
    uint64_t events_queued_ = 0;
    uint64_t events_delivered_ = 0;
    uint64_t ticks_requested_ = 0;
    uint64_t ticks_done_ = 0;
    int32_t carry_ms_ = 0;
    bool stopping_ = false;
    bool exited_ = false;
    std::shared_ptr<void> keep_alive_;

    // The block on offer; touched only by the thread (under mutex_).
    std::vector<float> block_;
    size_t block_from_ = 0;
    uint64_t block_key_ = 0;

    std::thread thread_;
    std::thread::id thread_id_;
};

}  // namespace kelvane::dusklet
