/*
 * Keeps a poll set and refs_ index-aligned: entry i of the poll set belongs to refs_[i], and each
 * session's PollEntry slot holds that i. watch appends to both. removed moves the last ref into
 * the freed slot and repairs the moved session's slot. rekeyed rewrites the key in place, and poll
 * pairs each ready entry with its ref.
 */
#include "murmel/transport/session/session_sockets.h"

#include <poll.h>

namespace kelvane::plugin::murmel {

SessionSockets::SessionSockets(SessionTable& table) : table_(table) {
    table_.add_index(*this);
}

void SessionSockets::watch(Session& session) {
    // A non-blocking connect shows its end as writability, hence POLLOUT. The returned slot
    // indexes refs_, so the push_back below must follow at once.
    session.poll_entry({}).slot =
        watched_.add(session.socket(), session.state() == SessionState::connecting ? POLLOUT : POLLIN);
    refs_.push_back(session.ref());
}

void SessionSockets::removed(Session& session) {
    const size_t slot = session.poll_entry({}).slot;
    // SIZE_MAX, meaning never watched or already removed, falls outside refs_, so a second removal
    // does nothing.
    if (slot >= refs_.size()) return;
    session.poll_entry({}).slot = SIZE_MAX;
    watched_.remove(slot);
    if (slot + 1 != refs_.size()) {
        refs_[slot] = refs_.back();
        // A moved ref whose session is no longer live keeps no slot to repair.
        if (Session* moved = table_.find_live(refs_[slot])) moved->poll_entry({}).slot = slot;
    }
    refs_.pop_back();
}

void SessionSockets::connected(Session& session) {
    watched_.set_events(session.poll_entry({}).slot, POLLIN);
}

void SessionSockets::rekeyed(Session& session) {
    const size_t slot = session.poll_entry({}).slot;
    if (slot < refs_.size()) refs_[slot].key = session.key();
}

const std::vector<SessionSockets::Ready>& SessionSockets::poll() {
    ready_.clear();
    if (watched_.size() == 0) return ready_;
    // Only sockets with something to report are looked at, so idle sessions
    // cost no system call and no visit each.
    watched_.poll_now();
    for (size_t i = 0; i < watched_.size(); ++i) {
        const short events = watched_.ready(i);
        // Only a still-connecting entry watches exactly POLLOUT; connected() turns it to POLLIN.
        if (events != 0) ready_.push_back({refs_[i], events, watched_.events(i) == POLLOUT});
    }
    return ready_;
}

void SessionSockets::cleared() {
    // The table has already destroyed every session, so no PollEntry is reset.
    watched_.clear();
    refs_.clear();
}

}  // namespace kelvane::plugin::murmel
