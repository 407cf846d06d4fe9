#pragma once
// rivulo's one wrapper around the music-streaming bridge. It owns the bridge
// handle, logs in with the credentials kept in the host vault or through the
// browser, feeds the decoded audio the bridge hands back into a host audio
// stream, keeps a snapshot of the playback state for the panel and tells the
// host what is playing.
//
// Everything runs on the host thread except the two bridge callbacks and
// bridge(), which the providers read on their workers. The handle stays valid
// until shutdown(); whoever calls the bridge through it (the providers) must
// be done before then. Nothing a callback throws reaches the bridge (see
// on_audio and on_state).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/logger.h"
#include "rivulo/spotify/spotify_playback_snapshot.h"

struct sp_bridge;
struct sp_state_record;

namespace kelvane::plugin::rivulo {

class SpotifyBackend {
public:
    SpotifyBackend() = default;
    ~SpotifyBackend();  // shutdown()
    SpotifyBackend(const SpotifyBackend&) = delete;
    SpotifyBackend& operator=(const SpotifyBackend&) = delete;

    // Creates the bridge, opens a host audio stream (when the host has one)
    // and logs in with stored credentials. The stream runs while a track
    // plays: started by play_track and resume, paused by pause and stop, and
    // each frame set as the bridge says (paused at a track's end). False only when the bridge
    // cannot be made; a refused or missing login still succeeds.
    [[nodiscard]] bool init(KelvaneHost* host);
    // Stops playback, destroys the bridge (after which no callback comes),
    // then stops and destroys the stream. A second call does nothing.
    void shutdown();
    // Once per frame: finishes a browser login, takes the bridge's playback
    // state and pushes now-playing data to the host after a change.
    void update(KelvaneHost* host);

    // Starts a browser login on the first free port of 5588 to 5591; `url` is
    // what the user's browser opens. False with `error` when it cannot start.
    [[nodiscard]] bool start_oauth(std::string& url, std::string& error);
    // From a started browser login until update() sees it end.
    bool oauth_in_progress() const { return oauth_in_progress_; }

    bool is_connected() const;
    int32_t connection_state() const;  // 0 without a handle
    // True when the connection state changed since the last call.
    bool poll_connection_change();

    // `error` may be null.
    [[nodiscard]] bool play_track(const std::string& uri, std::string* error);
    void pause();
    void resume();
    void stop();
    void set_volume(float volume);  // 0..1
    int32_t position_ms() const;    // the bridge's position; 0 without a handle
    void seek(uint32_t position_ms);

    // Something was played through this backend and a track is loaded or playing.
    bool is_active() const;
    SpotifyPlaybackSnapshot playback_snapshot() const;

    // The bridge handle for the providers; null before init and after shutdown.
    sp_bridge* bridge() const { return bridge_.load(std::memory_order_acquire); }

    // The bridge's callbacks, on its own threads; `user` is the backend. An
    // exception is logged and contained: the audio block counts as taken
    // (dropped, as without an output), the state record as not seen.
    static int32_t on_audio(const float* samples, int32_t count, int32_t sample_rate, int32_t channels,
                            void* user) noexcept;
    static void on_state(const sp_state_record* state, void* user) noexcept;

    // A test's way to make the callbacks throw: when set, it runs first in
    // each of them, on the bridge's thread, with "audio" or "state". None is
    // set in the plug-in.
    using CallbackHook = void (*)(const char* callback);
    static void set_callback_hook(CallbackHook hook);

private:
    friend class SpotifyBackendTestAccess;

    int32_t take_audio(const float* samples, int32_t count);
    void take_state(const sp_state_record& state);

    void login_with_stored_credentials(KelvaneHost* host, sp_bridge* bridge);
    void poll_login(KelvaneHost* host, sp_bridge* bridge);
    void poll_snapshot(sp_bridge* bridge);
    void push_now_playing(KelvaneHost* host);
    // Starts or pauses the host stream; nothing when it already is so.
    void run_stream(bool running);

    static inline std::atomic<CallbackHook> callback_hook_{nullptr};

    // The callbacks' logger: made by init before the bridge exists, so the
    // bridge's threads only ever read it. The host's log entries accept any
    // thread.
    Logger callback_log_;
    std::atomic<sp_bridge*> bridge_{nullptr};
    // Read by the audio callback; cleared only once the bridge is gone.
    std::atomic<KelvaneHost*> host_{nullptr};
    std::atomic<uint32_t> stream_{0};
    std::atomic<bool> stopping_{false};
    bool oauth_in_progress_ = false;

    mutable std::mutex mutex_;  // guards snapshot_ and changed_
    SpotifyPlaybackSnapshot snapshot_;
    bool changed_ = false;

    bool started_ = false;         // a track was played through this object
    bool stream_running_ = false;  // host thread: the stream was last started, not paused
    uint64_t last_track_key_ = 0;
    int32_t cached_state_ = 0;
};

}  // namespace kelvane::plugin::rivulo
