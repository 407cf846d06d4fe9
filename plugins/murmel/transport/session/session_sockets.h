#pragma once
// The sockets the tick's one poll() watches: an entry per session, kept as
// sessions come, go and change keys, so that an idle tick walks no session.
// It owns the poll set, the session of each entry, each session's entry
// (PollEntry) and the sockets the last poll found ready. As an index of the
// table it follows every re-key, removal and clear there.

#include <cstddef>
#include <vector>

#include "murmel/transport/net/poll_set.h"
#include "murmel/transport/session/session_index.h"
#include "murmel/transport/session/session_table.h"

namespace kelvane::plugin::murmel {

class SessionSockets final : public SessionIndex {
public:
    // A socket the last poll found ready.
    struct Ready {
        SessionRef ref;
        short events;
        bool connect;  // it was waiting for its connect to finish
    };

    explicit SessionSockets(SessionTable& table);
    SessionSockets(const SessionSockets&) = delete;
    SessionSockets& operator=(const SessionSockets&) = delete;

    // Watched for its connect to finish while connecting, else for reading.
    void watch(Session& session);
    // Its connect finished: watched for reading from now on.
    void connected(Session& session);
    // One readiness query for every watched socket, without waiting. The list
    // stays as it is while sessions come and go, until the next poll.
    const std::vector<Ready>& poll();
    size_t size() const { return watched_.size(); }

    // Its entry names it under its new key.
    void rekeyed(Session& session) override;
    // Its entry goes.
    void removed(Session& session) override;
    void cleared() override;

private:
    SessionTable& table_;
    net::PollSet watched_;
    std::vector<SessionRef> refs_;  // the session of each poll-set entry
    std::vector<Ready> ready_;      // kept between ticks so a steady tick does not allocate
};

}  // namespace kelvane::plugin::murmel
