#pragma once
// The playback controller of one rivulo panel. It resolves a page address
// through the shared resolver, picks a variant for its quality policy, plays
// it with its own media player, refreshes a live stream before its addresses
// expire and retries failed resolves with a growing back-off.
//
// Everything runs on the host thread. The plug-in (or a test driver) calls,
// once per frame, the drain of finished resolves (drain_resolver_completions
// with this session as the ResolveClient of its id) and then update().
#include <cstdint>
#include <memory>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/logger.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/model/resolve_client.h"
#include "rivulo/model/video_frame.h"
#include "rivulo/playback/resolver.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/session/playback_state.h"
#include "rivulo/session/resolve_service.h"
#include "rivulo/session/retry_policy.h"
#include "rivulo/session/session_clock.h"

namespace kelvane::plugin::rivulo {

class MediaPlayer;

class PlaybackSession final : public ResolveClient {
public:
    // Makes no host call. `resolver` is the plug-in's shared resolver, null
    // when yt-dlp was not found; it must outlive the session. `clock` gives
    // steady-clock nanoseconds (empty: the real steady clock).
    PlaybackSession(KelvaneHost* host, Resolver* resolver, uint64_t session_id, MonotonicClock clock = {});
    // The same over any ResolveService (null for none); not owned.
    PlaybackSession(KelvaneHost* host, ResolveService* resolver, uint64_t session_id, MonotonicClock clock = {});
    // Stops and destroys the player. A resolve still running is left to
    // finish; its completion finds no session and is dropped by the drain.
    ~PlaybackSession() override;
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    // ---- controls (the panel's buttons and the plug-in's commands) ----

    // Cancels what runs, stops playback and resolves `url`; an empty text
    // leaves the session idle.
    void open_url(const std::string& url);
    // Playing or paused: a background refresh that keeps playing until the
    // new stream is in hand. Otherwise: resolve the address again from scratch.
    void reload();
    // Cancels a running resolve, stops playback; the address and the last
    // result are kept (reload or a quality change plays again).
    void stop();
    // Playing <-> paused, also underneath a running refresh.
    void toggle_pause();
    // Stored as given and applied to this and every later player (which
    // clamps it to 0..1).
    void set_volume(float volume);
    // Plays the variant the new policy selects when it differs from the one
    // playing (in the states ready, playing, paused and stopped); a refresh
    // in flight selects with it when it completes.
    void set_quality_policy(QualityPolicy policy);
    // auto -> 1080p -> 720p -> audio -> auto (best enters at 1080p).
    void cycle_quality();
    // Passed with every later resolve and refresh.
    void set_cookie_options(bool use_browser_cookies, const std::string& browser_cookie_source);
    // Without a resolver every resolve ends in the error state with this as
    // the last error's message (yt-dlp's absence and what to do, unless told
    // otherwise).
    void set_no_resolver_reason(const std::string& reason) { no_resolver_reason_ = reason; }
    // What now_playing() shows instead of the resolved texts (an empty text
    // shows the resolved one); kept across open_url until the next call.
    void set_display_metadata(const std::string& source_label, const std::string& title, const std::string& subtitle,
                              const std::string& artwork_url, const std::string& badge, const std::string& page_uri);

    // ---- the frame (after the drain) ----

    // Expiry checks, due retries, then the player's own step (at most 0.05 s).
    void update(double dt_s);
    // Starts a background re-resolve of the address; nothing while one runs.
    void refresh(RefreshReason reason);
    // The index select_variant gives for `policy` over the last result's variants.
    int32_t select_variant(QualityPolicy policy);

    // ---- finished resolves (ResolveClient; from the drain) ----

    uint64_t generation() const override { return generation_; }
    void on_resolved(const ResolveResult& result) override;
    void on_resolve_error(const ResolveError& error) override;

    // ---- what the panel reads ----

    uint64_t session_id() const { return session_id_; }
    PlaybackState state() const { return state_; }
    const std::string& url() const { return url_; }
    QualityPolicy quality_policy() const { return quality_policy_; }
    float volume() const { return volume_; }
    bool is_live() const { return resolved_.is_live; }
    // The last resolved result (a default one before any).
    const ResolveResult& resolved() const { return resolved_; }
    // The last error; its message is what the panel shows in the error state.
    const ResolveError& last_error() const { return last_error_; }
    int32_t selected_variant() const { return selected_variant_; }
    NowPlaying now_playing() const;
    // Seconds of media time; 0 without an open stream.
    double position() const;
    double duration() const;
    // The frame on screen: null until the player has presented one since its
    // last open. Owned by the player; changes at the next update.
    const VideoFrame* video_frame() const;
    // Frames presented so far (0 without a player): upload again only when it changes.
    uint64_t video_frame_counter() const;

    // For a panel that plays a queue on: the session stopped because the
    // media ended (not by the user, not by a failure). Cleared by the next change of state.
    bool stopped_at_end() const { return state_ == PlaybackState::stopped && ended_at_end_; }
    // A failed resolve will be tried again by update() once its back-off has passed.
    bool retry_pending() const { return retry_count_ > 0 && retry_deadline_ != 0; }

    // ---- retry and refresh (for the panel's status and for tests) ----

    const RetrySettings& retry_settings() const { return settings_; }
    void set_retry_settings(const RetrySettings& settings) { settings_ = settings; }
    int32_t retry_count() const { return retry_count_; }
    double retry_delay_s() const { return retry_delay_s_; }
    int64_t retry_deadline_ns() const { return retry_deadline_; }  // 0: none
    PlaybackState state_before_refresh() const { return state_before_refresh_; }
    // The session's player; null before the first open.
    const MediaPlayer* player() const { return player_.get(); }

private:
    void start_resolve();
    // Cancels the resolve in flight (resolving or refreshing) and moves the
    // generation past it, so that neither its cancellation nor a result that
    // was already on its way reaches this session.
    void cancel_running_resolve();
    void stop_player();
    void reset_retry_state();
    void schedule_retry(const ResolveError& error);
    void open_variant(bool start_paused);
    // Stops what plays and ends in the error state without opening `url`.
    void refuse_media_address(const std::string& url);
    void after_player_stopped();
    void set_state(PlaybackState state);
    bool playback_active() const;
    int64_t now_ns() const;
    ResolveRequest make_request() const;
    // The address as the log shows it (see loggable_address).
    std::string logged_url() const;
    void log(int32_t level, const char* format, ...) const KELVANE_PRINTF_FORMAT(3, 4);

    KelvaneHost* host_;
    Logger log_;  // "[session N] " before every line
    std::unique_ptr<ResolverAdapter> own_adapter_;
    ResolveService* resolver_;
    uint64_t session_id_;
    MonotonicClock clock_;

    PlaybackState state_ = PlaybackState::idle;
    std::string url_;
    uint64_t generation_ = 0;
    ResolveResult resolved_;
    ResolveError last_error_;
    std::string no_resolver_reason_ = kYtDlpMissingAdvice;
    std::unique_ptr<MediaPlayer> player_;
    int32_t selected_variant_ = -1;
    float volume_ = 1.0f;
    QualityPolicy quality_policy_ = QualityPolicy::automatic;
    bool use_browser_cookies_ = false;
    std::string browser_cookie_source_;

    std::string source_label_override_;
    std::string title_override_;
    std::string subtitle_override_;
    std::string artwork_override_;
    std::string badge_override_;
    std::string page_uri_override_;

    RetrySettings settings_;
    int32_t retry_count_ = 0;
    int64_t retry_deadline_ = 0;
    double retry_delay_s_ = 0;
    double check_elapsed_s_ = 0;
    PlaybackState state_before_refresh_ = PlaybackState::idle;

    bool ended_at_end_ = false;  // the last stop came from the end of the media
    bool ended_during_refresh_logged_ = false;
    bool expiry_kept_logged_ = false;  // told once per result that a recording keeps playing past its expiry
};

}  // namespace kelvane::plugin::rivulo
