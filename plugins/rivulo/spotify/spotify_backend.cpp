/*
 * Drives the streaming bridge from the host thread. init creates it, registers the static
 * callbacks with this object as user data, opens a paused host stream and tries the vaulted login.
 * Each update finishes a pending browser login, copies the bridge's snapshot under mutex_, starts
 * or pauses the stream to match, and pushes metadata when changed_ was raised. The bridge's
 * threads write into snapshot_ through take_state and into the stream through take_audio, reading
 * host_ and stream_ atomically. shutdown destroys the bridge before the stream, so no audio write
 * can reach a destroyed stream.
 */
#include "rivulo/spotify/spotify_backend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "dusklet/dusklet.h"
#include "plugin_support/exception_guard.h"
#include "plugin_support/host_api.h"
#include "plugin_support/vault.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/spotify/bridge_text.h"

namespace kelvane::plugin::rivulo {

namespace {

constexpr const char* kVaultService = "plugin/spotify";
constexpr const char* kVaultKey = "credentials";
// The browser login tries the ports from first to last, both included.
constexpr uint32_t kFirstOAuthPort = 5588;
constexpr uint32_t kLastOAuthPort = 5591;

// Stores a browser login's credentials; false with the vault's reason.
[[nodiscard]] bool store_credentials(HostApi host, const char* credentials, std::string& reason) {
    const std::optional<int32_t> result = host.vault_set(kVaultService, kVaultKey, credentials);
    if (!result) {
        reason = "the host has no vault";
        return false;
    }
    if (*result == 1) return true;
    const std::string text = host.vault_last_error().value_or(std::string());
    reason = !text.empty() ? text : "vault_set returned " + std::to_string(*result);
    return false;
}

// Copies a fixed-size field of the bridge's block; strnlen stops at N, so an unterminated field is
// read only to its array's end.
template <size_t N>
void copy_field(std::string& out, const char (&field)[N]) {
    out.assign(field, strnlen(field, N));
}

}  // namespace

// Releases the bridge and stream even when the owner never called shutdown; after an earlier
// shutdown this returns early.
SpotifyBackend::~SpotifyBackend() {
    shutdown();
}

bool SpotifyBackend::init(KelvaneHost* host) {
    // A second init keeps the existing bridge and host rather than making another.
    if (bridge() != nullptr) return true;
    host_.store(host, std::memory_order_release);
    stopping_.store(false, std::memory_order_release);
    callback_log_ = plugin_logger(host);

    BridgeError message;
    sp_bridge* bridge = sp_bridge_create(message.data(), message.capacity());
    if (bridge == nullptr) {
        plugin_logger(host).errorf("dusklet init failed: %s", message.text_or("unknown").c_str());
        return false;
    }
    // Zero, so the first polled snapshot whose key is not zero counts as a new track and has its
    // metadata copied.
    last_track_key_ = 0;
    // The callbacks are registered before the handle is published, with this object as user data,
    // so the object must stay at this address until shutdown.
    sp_set_audio_callback(bridge, &SpotifyBackend::on_audio, this);
    sp_set_state_callback(bridge, &SpotifyBackend::on_state, this);
    bridge_.store(bridge, std::memory_order_release);

    // Not started yet: a stream that runs with nothing to play stands in
    // the host's list as playing, at a position that never moves.
    stream_.store(HostApi(host).audio_stream_create(1), std::memory_order_release);
    stream_running_ = false;

    // The login runs once the stream exists; its failure is only logged and told to the user, so
    // init still returns true.
    login_with_stored_credentials(host, bridge);
    return true;
}

void SpotifyBackend::login_with_stored_credentials(KelvaneHost* host, sp_bridge* bridge) {
    // The value is wiped and handed back however this ends; one that cannot
    // be handed back is never taken.
    const Result<VaultValue> value = Vault(host).get(kVaultService, kVaultKey);
    // No stored value, or an empty one, means no attempt and no notice.
    if (!value || value->view().empty()) return;
    BridgeError message;
    const int32_t result = sp_auth_login_with_credentials(bridge, value->c_str(), message.data(), message.capacity());
    const Logger log = plugin_logger(host);
    // 0 from the bridge means logged in; any other result is treated as expired credentials and
    // the user is told how to log in again.
    if (result == 0) {
        log.info("Spotify auto-login successful");
    } else {
        log.warnf("Spotify cached credentials expired: %s", message.text_or("unknown").c_str());
        spotify_notifier(host).tell("Cached credentials expired. Run rivulo.spotify_login to re-authenticate.",
                                    NoticeLevel::warn);
    }
}

void SpotifyBackend::shutdown() {
    KelvaneHost* host = host_.load(std::memory_order_acquire);
    // Never initialized, or already shut down: nothing to release.
    if (host == nullptr && bridge() == nullptr && stream_.load(std::memory_order_acquire) == 0) return;

    // A callback waiting on a full stream leaves its loop once this is seen.
    stopping_.store(true, std::memory_order_release);
    last_track_key_ = 0;
    // The exchange makes bridge() return null at once for the providers, and only the caller that
    // got the handle destroys it.
    if (sp_bridge* bridge = bridge_.exchange(nullptr, std::memory_order_acq_rel)) {
        sp_stop(bridge);
        // Waits for the bridge's threads: no callback runs past this line, so
        // the stream below can no longer be written.
        sp_bridge_destroy(bridge);
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared so a later init starts with no stale track and no pending metadata push.
        snapshot_ = SpotifyPlaybackSnapshot{};
        changed_ = false;
    }
    // Exchanged with 0 so the stream is stopped and destroyed at most once; the host is needed to
    // reach those calls.
    const uint32_t stream = stream_.exchange(0, std::memory_order_acq_rel);
    if (stream != 0 && host != nullptr) {
        const HostApi api(host);
        api.audio_stream_stop(stream);
        api.audio_stream_destroy(stream);
    }
    stream_running_ = false;
    // Cleared only after the bridge's threads have ended, because take_audio reads it.
    host_.store(nullptr, std::memory_order_release);
    oauth_in_progress_ = false;
}

void SpotifyBackend::update(KelvaneHost* host) {
    sp_bridge* bridge = this->bridge();
    // The browser login is polled only while one is pending and a bridge exists.
    if (oauth_in_progress_ && bridge != nullptr) poll_login(host, bridge);
    if (bridge != nullptr) poll_snapshot(bridge);
    // The stream follows the bridge: paused with its track (or at its end),
    // running while it plays.
    run_stream(playback_snapshot().is_playing);
    // Runs even without a bridge; it sends only when changed_ was raised.
    push_now_playing(host);
}

void SpotifyBackend::run_stream(bool running) {
    const uint32_t stream = stream_.load(std::memory_order_acquire);
    const HostApi api(host_.load(std::memory_order_acquire));
    // With no stream, or already in the wanted state, no host call is made, so calling this every
    // frame is cheap; stream_running_ changes only when a call is made.
    if (stream == 0 || running == stream_running_) return;
    stream_running_ = running;
    if (running) api.audio_stream_start(stream);
    else api.audio_stream_pause(stream);
}

void SpotifyBackend::poll_login(KelvaneHost* host, sp_bridge* bridge) {
    BridgeText<4096> credentials;
    BridgeError message;
    const int32_t result =
        sp_auth_poll_oauth(bridge, credentials.data(), credentials.capacity(), message.data(), message.capacity());
    // 0 means the login is still pending; it is polled again next frame.
    if (result == 0) return;
    oauth_in_progress_ = false;

    std::string failure;
    if (result == 1) {
        std::string reason;
        // Empty credentials count as success with nothing stored; otherwise a vault failure turns
        // the login into a reported failure.
        if (credentials.empty() || store_credentials(host, credentials.c_str(), reason)) {
            plugin_logger(host).info("Spotify OAuth login successful \u2014 credentials saved");
            return;
        }
        // The bridge is logged in for now, but the next start would not be.
        failure = "credentials not saved: " + reason;
    } else {
        failure = message.text_or("OAuth failed");
    }
    plugin_logger(host).errorf("Spotify OAuth failed: %s", failure.c_str());
    spotify_notifier(host).tell("Login failed: " + failure, NoticeLevel::error);
}

void SpotifyBackend::poll_snapshot(sp_bridge* bridge) {
    sp_playback_snapshot block;
    std::memset(&block, 0, sizeof block);
    // On a nonzero return the snapshot stays as it was; the block is zeroed first so fields the
    // bridge does not fill read as zero or empty.
    if (sp_get_playback_snapshot(bridge, &block) != 0) return;
    std::lock_guard lock(mutex_);
    snapshot_.is_playing = block.playing != 0;
    snapshot_.ended = block.ended != 0;
    snapshot_.position_ms = block.position_ms;
    // Play state and position refresh every poll, but metadata is copied and changed_ raised only
    // when the key differs from the last one, e.g. keys 7, 7, 9 copy at the first and third poll.
    if (block.track_key == last_track_key_) return;
    last_track_key_ = block.track_key;
    snapshot_.duration_ms = block.duration_ms;
    copy_field(snapshot_.track_uri, block.track_uri);
    copy_field(snapshot_.track_name, block.track_name);
    copy_field(snapshot_.artist, block.artist);
    copy_field(snapshot_.album, block.album);
    copy_field(snapshot_.art_url, block.art_url);
    changed_ = true;
}

void SpotifyBackend::push_now_playing(KelvaneHost* host) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // The flag is read and cleared in one step under the lock; a change that cannot be pushed
        // (no stream, no metadata entry) is dropped, not kept for later.
        changed = std::exchange(changed_, false);
    }
    const uint32_t stream = stream_.load(std::memory_order_acquire);
    const HostApi api(host);
    if (!changed || !api.offers(&KelvaneHostTable::audio_stream_set_metadata) || stream == 0) return;
    const SpotifyPlaybackSnapshot s = playback_snapshot();
    // A copy of the snapshot is used so the lock is not held across host calls; milliseconds
    // become seconds, e.g. 215000 is sent as 215.0.
    api.audio_stream_set_metadata(stream, s.track_name.c_str(), s.artist.c_str(), "Spotify", s.duration_ms / 1000.0,
                                  s.position_ms / 1000.0, s.is_playing ? 1 : 0, 1, 1, 0, 0);
}

bool SpotifyBackend::start_oauth(std::string& url, std::string& error) {
    sp_bridge* bridge = this->bridge();
    if (bridge == nullptr) {
        error = "Bridge not initialized";
        return false;
    }
    // The first port that starts wins, e.g. 5588 busy and 5589 free gives a login on 5589; each
    // failed port's message is discarded.
    for (uint32_t port = kFirstOAuthPort; port <= kLastOAuthPort; ++port) {
        BridgeText<2048> address;
        BridgeError message;
        if (sp_auth_start_oauth(bridge, port, address.data(), address.capacity(), message.data(), message.capacity()) ==
            0) {
            url = address.text();
            // From here on update() polls the login until it ends.
            oauth_in_progress_ = true;
            return true;
        }
    }
    error = "All OAuth ports (5588-5591) are in use";
    return false;
}

bool SpotifyBackend::is_connected() const {
    sp_bridge* bridge = this->bridge();
    return bridge != nullptr && sp_connection_state(bridge) == SP_CONNECTION_CONNECTED;
}

int32_t SpotifyBackend::connection_state() const {
    sp_bridge* bridge = this->bridge();
    return bridge != nullptr ? sp_connection_state(bridge) : 0;
}

bool SpotifyBackend::poll_connection_change() {
    const int32_t state = connection_state();
    // cached_state_ starts at 0, the value connection_state gives without a handle, so a first
    // call with no bridge reports no change.
    if (state == cached_state_) return false;
    cached_state_ = state;
    return true;
}

bool SpotifyBackend::play_track(const std::string& uri, std::string* error) {
    sp_bridge* bridge = this->bridge();
    if (bridge == nullptr) {
        if (error != nullptr) *error = "Bridge not initialized";
        return false;
    }
    BridgeError message;
    if (sp_play_track(bridge, uri.c_str(), message.data(), message.capacity()) == 0) {
        // is_active counts a backend only once a play has succeeded here.
        started_ = true;
        // The stream starts at once instead of waiting for the next update's snapshot.
        run_stream(true);
        return true;
    }
    if (error != nullptr) *error = message.text_or("Failed to play track");
    return false;
}

void SpotifyBackend::pause() {
    if (sp_bridge* bridge = this->bridge()) sp_pause(bridge);
    run_stream(false);
}

void SpotifyBackend::resume() {
    // Without a bridge nothing plays, so the stream is left as it is.
    if (sp_bridge* bridge = this->bridge()) {
        sp_resume(bridge);
        run_stream(true);
    }
}

void SpotifyBackend::stop() {
    if (sp_bridge* bridge = this->bridge()) sp_stop(bridge);
    run_stream(false);
}

void SpotifyBackend::set_volume(float volume) {
    if (sp_bridge* bridge = this->bridge()) sp_set_volume(bridge, volume);
}

int32_t SpotifyBackend::position_ms() const {
    sp_bridge* bridge = this->bridge();
    return bridge != nullptr ? sp_position_ms(bridge) : 0;
}

void SpotifyBackend::seek(uint32_t position_ms) {
    if (sp_bridge* bridge = this->bridge()) sp_seek(bridge, position_ms);
}

bool SpotifyBackend::is_active() const {
    std::lock_guard lock(mutex_);
    // Active means a play succeeded here and the snapshot is playing or still holds a track
    // address.
    return started_ && (snapshot_.is_playing || !snapshot_.track_uri.empty());
}

SpotifyPlaybackSnapshot SpotifyBackend::playback_snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

void SpotifyBackend::set_callback_hook(CallbackHook hook) {
    callback_hook_.store(hook, std::memory_order_release);
}

int32_t SpotifyBackend::on_audio(const float* samples, int32_t count, int32_t /*sample_rate*/, int32_t /*channels*/,
                                 void* user) noexcept {
    auto* self = static_cast<SpotifyBackend*>(user);
    // On an exception guarded returns max(count, 0), so the block counts as taken: a count of -3
    // gives 0, a count of 512 gives 512.
    return guarded(self->callback_log_, "the bridge's audio callback", std::max(count, 0), [&] {
        // The hook is static, so it is read without touching the backend's members.
        if (CallbackHook hook = callback_hook_.load(std::memory_order_acquire)) hook("audio");
        return self->take_audio(samples, count);
    });
}

int32_t SpotifyBackend::take_audio(const float* samples, int32_t count) {
    // A zero or negative count takes nothing.
    if (count <= 0) return 0;
    const HostApi host(host_.load(std::memory_order_acquire));
    const uint32_t stream = stream_.load(std::memory_order_acquire);
    // Returning the full count tells the bridge the whole block was consumed.
    if (!host.offers(&KelvaneHostTable::audio_stream_write) || stream == 0) return count;  // no output: dropped

    int32_t taken = 0;
    while (!stopping_.load(std::memory_order_acquire)) {
        // A missing write result counts as 0 accepted, and what is accepted is capped at what
        // remains, so taken never exceeds count; e.g. count 4096 with writes of 3000 then 2000
        // ends at 4096.
        const int32_t accepted = host.audio_stream_write(stream, samples + taken, count - taken).value_or(0);
        if (accepted > 0) taken += std::min(accepted, count - taken);
        if (taken >= count) break;
        // The stream is full: holding the bridge's thread here is the back-pressure.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Once stopping_ is set, only the part written so far is reported, which may be less than
    // count.
    return taken;
}

void SpotifyBackend::on_state(const sp_state_record* state, void* user) noexcept {
    // A null record is ignored before the guard is entered.
    if (state == nullptr) return;
    auto* self = static_cast<SpotifyBackend*>(user);
    guarded(self->callback_log_, "the bridge's state callback", [&] {
        if (CallbackHook hook = callback_hook_.load(std::memory_order_acquire)) hook("state");
        self->take_state(*state);
    });
}

void SpotifyBackend::take_state(const sp_state_record& state) {
    std::lock_guard lock(mutex_);
    SpotifyPlaybackSnapshot& s = snapshot_;
    s.is_playing = state.playing != 0;
    s.position_ms = state.position_ms;
    s.duration_ms = state.duration_ms;
    // Null text fields keep their previous values while play state, position and duration are
    // always overwritten; changed_ is raised on every record, unlike poll_snapshot, which raises
    // it only on a new track.
    if (state.track_uri != nullptr) s.track_uri = state.track_uri;
    if (state.track_name != nullptr) s.track_name = state.track_name;
    if (state.artist != nullptr) s.artist = state.artist;
    if (state.album != nullptr) s.album = state.album;
    if (state.art_url != nullptr) s.art_url = state.art_url;
    changed_ = true;
}

}  // namespace kelvane::plugin::rivulo
