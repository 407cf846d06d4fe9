/*
 * Keeps test playback sessions in a map keyed by ids that count up from 1. Each frame first hands
 * finished resolves to the session their id finds, then steps every session. A closed id finds
 * nothing, so its completion is left to the drain to drop.
 */
#include "tests/rivulo/session/session_driver.h"

#include "rivulo/model/service_log.h"
#include "rivulo/playback/resolve_drain.h"

namespace kelvane::plugin::rivulo::testing {

PlaybackSession& SessionDriver::open_session(MonotonicClock clock) {
    const uint64_t id = next_id_++;
    auto session = std::make_unique<PlaybackSession>(host_, resolver_, id, std::move(clock));
    PlaybackSession& ref = *session;
    sessions_.emplace(id, std::move(session));
    return ref;
}

void SessionDriver::close_session(uint64_t session_id) {
    // Erasing destroys the session without cancelling its resolve; an unknown id changes nothing.
    sessions_.erase(session_id);
}

PlaybackSession* SessionDriver::session(uint64_t session_id) {
    auto it = sessions_.find(session_id);
    return it == sessions_.end() ? nullptr : it->second.get();
}

void SessionDriver::on_frame(double dt_s) {
    if (resolver_ != nullptr) {
        drain_resolver_completions(
            *resolver_, [this](uint64_t id) -> ResolveClient* { return session(id); },
            make_service_logger(host_, kResolverLogPrefix));
    }
    for (auto& [id, s] : sessions_) s->update(dt_s);
}

void SessionDriver::shutdown() {
    for (auto& [id, s] : sessions_) s->stop();
    sessions_.clear();
}

}  // namespace kelvane::plugin::rivulo::testing
