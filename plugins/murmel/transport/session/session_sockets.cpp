#include "murmel/transport/session/session_sockets.h"

#include <poll.h>

namespace kelvane::plugin::murmel {

void SessionSockets::watch(Session& session) {
    session.watch_slot = watched_.add(session.socket, session.state == SessionState::connecting ? POLLOUT : POLLIN);
    refs_.push_back({session.key, session.serial});
}

void SessionSockets::unwatch(Session& session) {
    const size_t slot = session.watch_slot;
    if (slot >= refs_.size()) return;
    session.watch_slot = SIZE_MAX;
    watched_.remove(slot);
    if (slot + 1 != refs_.size()) {
        refs_[slot] = refs_.back();
        if (Session* moved = table_.find_live(refs_[slot])) moved->watch_slot = slot;
    }
    refs_.pop_back();
}

void SessionSockets::connected(const Session& session) {
    watched_.set_events(session.watch_slot, POLLIN);
}

void SessionSockets::rekeyed(const Session& session) {
    if (session.watch_slot < refs_.size()) refs_[session.watch_slot].key = session.key;
}

const std::vector<SessionSockets::Ready>& SessionSockets::poll() {
    ready_.clear();
    if (watched_.size() == 0) return ready_;
    // Only sockets with something to report are looked at, so idle sessions
    // cost no system call and no visit each.
    watched_.poll_now();
    for (size_t i = 0; i < watched_.size(); ++i) {
        const short events = watched_.ready(i);
        if (events != 0) ready_.push_back({refs_[i], events, watched_.events(i) == POLLOUT});
    }
    return ready_;
}

void SessionSockets::clear() {
    watched_.clear();
    refs_.clear();
}

}  // namespace kelvane::plugin::murmel
