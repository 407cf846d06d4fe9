#pragma once
// The playback controller of one rivulo panel. It resolves a page address
// through the shared resolver, picks a variant for its quality policy, plays
// it with its own media player, refreshes a live stream before its addresses
// expire and retries failed resolves with a growing back-off.
//
// The session composes its parts and keeps the entry points: what it is
// doing and its last error (SessionStatus), the resolves it sends
// (ResolveRequests), when a failure is tried again (RetrySchedule), its
// player (SessionPlayer), the variant that plays (VariantChoice), the texts
// shown instead of the resolved ones (DisplayOverrides), and how its state
// moves with resolves, refreshes and the player's end (ResolveMachine).
//
// Everything runs on the host thread. The plug-in (or a test driver) calls,
// once per frame, the drain of finished resolves (drain_resolver_completions
// with this session as the ResolveClient of its id) and then update().
//
// Destroying the session stops and destroys its player; a resolve still
// running is left to finish, and its completion finds no session and is
// dropped by the drain.
#include <cstdint>
#include <optional>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/logger.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/model/resolve_client.h"
#include "rivulo/model/video_frame.h"
#include "rivulo/playback/resolver.h"
#include "rivulo/session/coming_retry.h"
#include "rivulo/session/display_overrides.h"
#include "rivulo/session/playback_state.h"
#include "rivulo/session/resolve_machine.h"
#include "rivulo/session/resolve_requests.h"
#include "rivulo/session/resolve_service.h"
#include "rivulo/session/retry_schedule.h"
#include "rivulo/session/session_clock.h"
#include "rivulo/session/session_player.h"
#include "rivulo/session/session_status.h"
#include "rivulo/session/variant_choice.h"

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
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    // ---- controls (the panel's buttons and the plug-in's commands) ----

    // Cancels what runs, stops playback and resolves `url`; an empty text
    // leaves the session idle. Another address than the last one forgets the
    // last one's result: until its own comes, the address stands for itself.
    void open_url(const std::string& url);
    // Playing or paused: a background refresh that keeps playing until the
    // new stream is in hand. Otherwise: resolve the address again from scratch.
    // False (nothing done) without an address.
    bool reload();
    // Cancels a running resolve, stops playback; the address and the last
    // result are kept (reload or a quality change plays again). False when
    // there was nothing to stop (idle or stopped already).
    bool stop();
    // Playing <-> paused, also underneath a running refresh. False when
    // nothing plays that could pause or resume.
    bool toggle_pause();
    // Stored as given and applied to this and every later player (which
    // clamps it to 0..1).
    void set_volume(float volume) { player_.set_volume(volume); }
    // Plays the variant the new policy selects when it differs from the one
    // playing (in the states ready, playing, paused and stopped); a refresh
    // in flight selects with it when it completes.
    void set_quality_policy(QualityPolicy policy) { variants_.set_policy(policy); }
    // auto -> 1080p -> 720p -> audio -> auto (best enters at 1080p).
    void cycle_quality() { set_quality_policy(next_quality_policy(quality_policy())); }
    // Passed with every later resolve and refresh.
    void set_cookie_options(bool use_browser_cookies, const std::string& browser_cookie_source) {
        requests_.set_cookie_options(use_browser_cookies, browser_cookie_source);
    }
    // Without a resolver every resolve ends in the error state with this as
    // the last error's message (yt-dlp's absence and what to do, unless told
    // otherwise).
    void set_no_resolver_reason(const std::string& reason) { requests_.set_no_resolver_reason(reason); }
    // What now_playing() shows instead of the resolved texts (an empty text
    // shows the resolved one); kept across open_url until the next call.
    void set_display_metadata(const std::string& source_label, const std::string& title, const std::string& subtitle,
                              const std::string& artwork_url, const std::string& badge, const std::string& page_uri) {
        overrides_.set(source_label, title, subtitle, artwork_url, badge, page_uri);
    }
    // A bare link shows its own texts, not those of the item played before it.
    void clear_display_metadata() { overrides_ = DisplayOverrides{}; }

    // ---- the frame (after the drain) ----

    // Expiry checks, due retries, then the player's own step (at most 0.05 s).
    void update(double dt_s);
    // Starts a background re-resolve of the address; nothing while one runs.
    void refresh(RefreshReason reason) { machine_.refresh(reason); }

    // ---- finished resolves (ResolveClient; from the drain) ----

    uint64_t generation() const override { return requests_.generation(); }
    void on_resolved(const ResolveResult& result) override { machine_.on_resolved(result); }
    void on_resolve_error(const ResolveError& error) override { machine_.on_resolve_error(error); }

    // ---- what the panel reads ----

    uint64_t session_id() const { return requests_.session_id(); }
    PlaybackState state() const { return status_.state(); }
    const std::string& url() const { return requests_.url(); }
    QualityPolicy quality_policy() const { return variants_.policy(); }
    float volume() const { return player_.volume(); }
    bool is_live() const { return variants_.resolved().is_live; }
    // The last resolved result (a default one before any).
    const ResolveResult& resolved() const { return variants_.resolved(); }
    // The last error; its message is what the panel shows in the error state.
    const ResolveError& last_error() const { return status_.last_error(); }
    int32_t selected_variant() const { return variants_.selected(); }
    NowPlaying now_playing() const;
    // Seconds of media time; 0 without an open stream.
    double position() const { return player_.position(); }
    double duration() const { return player_.duration(); }
    // The frame on screen: null until the player has presented one since its
    // last open. Owned by the player; changes at the next update.
    const VideoFrame* video_frame() const { return player_.video_frame(); }
    // Frames presented so far (0 without a player): upload again only when it changes.
    uint64_t video_frame_counter() const { return player_.video_frame_counter(); }

    // For a panel that plays a queue on: the session stopped because the
    // media ended (not by the user, not by a failure). Cleared by the next change of state.
    bool stopped_at_end() const { return status_.stopped_at_end(); }
    // That end came well before the length the input names: where, and whether the file is known to be cut.
    const std::optional<EarlyEnd>& early_end() const { return status_.early_end(); }
    // A failed resolve will be tried again by update() once its back-off has passed.
    bool retry_pending() const { return retries_.pending(); }
    // The retry that waits for its back-off, or the one running now (a
    // refresh the error state started); none otherwise.
    std::optional<ComingRetry> coming_retry() const;
    // An open the player's worker was told to give up (by a stop or another
    // address) has not yet ended: destroying the session now would wait for it.
    bool opens_ending() const { return player_.opens_ending(); }

    // ---- retry and refresh (for the panel's status and for tests) ----

    // The retry settings, the retries scheduled and the next one's deadline.
    const RetrySchedule& retries() const { return retries_; }
    void set_retry_settings(const RetrySettings& settings) { retries_.set_settings(settings); }
    PlaybackState state_before_refresh() const { return status_.before_refresh(); }
    // The session's player; null before the first open.
    const MediaPlayer* player() const { return player_.get(); }

private:
    // Declared in the order they are made: each part borrows only those above it.
    Logger log_;  // "[session N] " before every line
    MonotonicClock clock_;
    SessionStatus status_;
    ResolveRequests requests_;
    RetrySchedule retries_{log_, clock_};
    SessionPlayer player_;
    VariantChoice variants_{log_, status_, player_};
    DisplayOverrides overrides_;
    ResolveMachine machine_{{log_, clock_, status_, requests_, retries_, player_, variants_}};
};

}  // namespace kelvane::plugin::rivulo
