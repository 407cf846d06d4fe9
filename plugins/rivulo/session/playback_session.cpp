// The session's controls over its parts, and its frame step.
#include "rivulo/session/playback_session.h"

#include <optional>
#include <string>
#include <utility>

#include "rivulo/model/plugin_log.h"

namespace kelvane::plugin::rivulo {

namespace {

Logger session_log(KelvaneHost* host, uint64_t session_id) {
    return plugin_logger(host).sub("[session " + std::to_string(session_id) + "] ");
}

// An empty clock is replaced by steady_now_ns, so clock_ is always callable.
MonotonicClock steady_unless_given(MonotonicClock clock) {
    return clock ? std::move(clock) : MonotonicClock(steady_now_ns);
}

}  // namespace

// The two constructors differ only in the resolver type that ResolveRequests receives; the members
// after the initializer list come from their default member initializers, in declaration order.
PlaybackSession::PlaybackSession(KelvaneHost* host, Resolver* resolver, uint64_t session_id, MonotonicClock clock)
    : log_(session_log(host, session_id)),
      clock_(steady_unless_given(std::move(clock))),
      requests_(resolver, session_id),
      player_(host) {}

PlaybackSession::PlaybackSession(KelvaneHost* host, ResolveService* resolver, uint64_t session_id, MonotonicClock clock)
    : log_(session_log(host, session_id)),
      clock_(steady_unless_given(std::move(clock))),
      requests_(resolver, session_id),
      player_(host) {}

void PlaybackSession::open_url(const std::string& url) {
    machine_.cancel_running();
    player_.stop();
    // The same address again (a reload) keeps its title while it resolves.
    if (url == requests_.url()) variants_.clear_selection();
    else variants_.forget_result();
    requests_.set_url(url);
    // A new or repeated address starts with a fresh retry count, so the back-off from an earlier
    // failure does not carry over.
    retries_.reset();
    log_.infof("URL set: %s", requests_.logged_url().c_str());
    machine_.start_resolve();
}

bool PlaybackSession::reload() {
    if (url().empty()) return false;
    // Playing or paused keeps the stream going through a manual refresh; any other state, error
    // included, goes through open_url, which cancels and resolves anew.
    if (status_.playing_or_paused()) {
        log_.info("Reload requested (background refresh)");
        retries_.reset();
        machine_.refresh(RefreshReason::manual);
        return true;
    }
    log_.info("Reload requested (destructive)");
    // url() is copied first because open_url compares against the very string url() refers to and
    // then replaces it.
    open_url(std::string(url()));
    return true;
}

bool PlaybackSession::stop() {
    machine_.cancel_running();
    player_.stop();
    retries_.reset();
    if (!status_.stop()) return false;
    log_.info("Stopped");
    return true;
}

bool PlaybackSession::toggle_pause() {
    if (player_.get() == nullptr) return false;
    const std::optional<PlaybackState> now = status_.toggle_pause();
    if (now == PlaybackState::paused) {
        player_.pause();
    } else if (now == PlaybackState::playing) {
        player_.resume();
    }
    return now.has_value();
}

void PlaybackSession::update(double dt_s) {
    // Each frame follows the open, checks expiry, runs due retries, and then steps the player only
    // while playing or refreshing; when the step returns true, the machine is told the player
    // stopped.
    variants_.follow_open();
    machine_.check_expiry(dt_s);
    machine_.retry_when_due();
    const PlaybackState state = status_.state();
    if ((state == PlaybackState::playing || state == PlaybackState::refreshing) && player_.step(dt_s)) {
        machine_.player_stopped();
    }
}

std::optional<ComingRetry> PlaybackSession::coming_retry() const {
    const int32_t of = retries_.settings().max_retries;
    // There are two cases. An error with a pending retry gives its countdown. A refresh started
    // from the error state gives the running retry with 0 seconds, e.g. count 2 with max_retries 5
    // gives "(2 of 5)".
    if (status_.state() == PlaybackState::error && retries_.pending()) {
        return ComingRetry{retries_.count(), of, retries_.seconds_left()};
    }
    if (status_.state() == PlaybackState::refreshing && status_.before_refresh() == PlaybackState::error &&
        retries_.count() > 0) {
        return ComingRetry{retries_.count(), of, 0};
    }
    return std::nullopt;
}

NowPlaying PlaybackSession::now_playing() const {
    return overrides_.now_playing(variants_.resolved(), url(), position(), duration());
}

}  // namespace kelvane::plugin::rivulo
