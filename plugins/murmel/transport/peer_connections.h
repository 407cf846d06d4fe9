#pragma once
// Outgoing connections to discovered peers. Owns each peer's connection
// state and the clock its retries wait on: a discovered peer without a
// session is dialled unless its back-off is not over, its trust refuses it
// (the prefilter) or it announces no port; a handshake with a peer gone from
// discovery is closed. The sessions themselves are the session manager's.

#include <cstdint>
#include <map>
#include <string>

#include "murmel/transport/lan_discovery.h"
#include "murmel/transport/session_manager.h"
#include "murmel/transport/transport_reports.h"
#include "murmel/transport/trust_decisions.h"

namespace kelvane::plugin::murmel {

// The connection state of one discovered peer.
struct ConnectState {
    enum : int32_t { idle = 0, pending = 1, connected = 2, backing_off = 3 };
    int32_t state = idle;
    double retry_at = 0.0;         // on the `elapsed` clock
    double backoff = 2.0;          // the next wait after a failed or lost session
    std::string prefilter_reason;  // the skip reason last logged, so a standing block is said once
    std::string peer_name;         // the name its last authenticated handshake gave
};

class PeerConnections {
public:
    static constexpr double kInitialBackoff = 2.0;
    static constexpr double kMaxBackoff = 30.0;

    PeerConnections(const LanDiscovery& discovery, SessionManager& sessions, TrustDecisions& trust,
                    const TransportReports& reports);
    PeerConnections(const PeerConnections&) = delete;
    PeerConnections& operator=(const PeerConnections&) = delete;

    // The clock of the retries: the sum of the tick intervals since the last clear.
    void advance(double dt) { elapsed_ += dt; }
    double elapsed() const { return elapsed_; }
    // Per tick: dials the peers that may be dialled, closes orphaned handshakes
    // and forgets the peers that are gone.
    void manage();

    void established(uint64_t node, const std::string& name);
    // Waits before dialling the peer again; the name the lost session
    // proved, or "peer".
    std::string lost(uint64_t node);
    // Every closed session, established or not, with its reason.
    void closed(uint64_t node, const std::string& reason);
    // Forgets every peer and starts the clock again.
    void clear();

    const std::map<uint64_t, ConnectState>& states() const { return states_; }

private:
    ConnectState& state_of(uint64_t node);
    void back_off(ConnectState& state);
    // Closes the handshakes of peers gone from discovery and forgets those
    // without a session.
    void forget_vanished();

    const LanDiscovery& discovery_;
    SessionManager& sessions_;
    TrustDecisions& trust_;
    const TransportReports& reports_;
    double elapsed_ = 0.0;
    std::map<uint64_t, ConnectState> states_;
};

}  // namespace kelvane::plugin::murmel
