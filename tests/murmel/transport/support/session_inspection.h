#pragma once
// What tests and benchmarks look at inside a session manager, and no part of
// the plug-in needs: how many sessions and sockets it holds, each session's
// state, the descriptors a benchmark polls bare, its clock. A view: it holds
// the manager and changes nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "murmel/transport/session/session_manager.h"

namespace kelvane::plugin::murmel {

class SessionInspection {
public:
    explicit SessionInspection(const SessionManager& manager) : manager_(manager) {}

    // Every session, in any state.
    size_t session_count() const { return manager_.table_.size(); }
    // The descriptors of every session's socket, and how many sockets the
    // tick's poll() watches (one per session).
    std::vector<int> session_sockets() const { return manager_.table_.sockets(); }
    size_t watched_sockets() const { return manager_.sockets_.size(); }
    // The listener's descriptor (-1 while closed): readable once a connection
    // waits to be accepted.
    int listener_socket() const { return manager_.opener_.listener_socket(); }
    // Accepted sessions still in their handshake.
    size_t pending_inbound() const { return manager_.table_.count_temporary(); }
    // The state of the session under `key`; none without one.
    std::optional<SessionState> session_state(uint64_t key) const {
        const Session* session = manager_.table_.find(key);
        if (session == nullptr) return std::nullopt;
        return session->state();
    }
    double clock() const { return manager_.shared_.clock; }

private:
    const SessionManager& manager_;
};

inline SessionInspection inspect(const SessionManager& manager) {
    return SessionInspection(manager);
}

}  // namespace kelvane::plugin::murmel
