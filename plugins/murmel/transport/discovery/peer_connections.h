#pragma once
// Outgoing connections to discovered peers. Owns each peer's connection
// state and the clock its retries wait on: a discovered peer without a
// session is dialled unless its back-off is not over, its trust refuses it
// (the prefilter) or it announces no port; a handshake with a peer gone from
// discovery is closed, unless the peer is coming back (below). The sessions
// themselves are the session manager's.
//
// It also owns which peers are coming back: a session that either side ended
// on purpose to open a new one at once (and said so) is no lost link. One
// side dials again at once, with no back-off: with a peer that follows the
// rule (kCapsOneRedial), the side with the smaller node id, which both work
// out alike; with a peer of an earlier murmel, which dials at once whichever
// side it is, that peer. The other side waits for it, so that the two never
// leave a pair of connections to resolve. What is written to the peer
// meanwhile waits for the new session. That lasts until a session with it
// is established, and no longer: a reconnect that fails, or no session
// established kComingBackSeconds after the close, ends it, and the peer is
// then one that did not come back. A handshake still under way does not
// stretch the wait: anyone who knows the peer's public key can start one in
// its name.
//
// The dial at once is granted once per peer per window (QuickReturns): a peer
// whose sessions end that way again and again is dialled as after a lost
// link, with a wait that grows with each end.
//
// Only a session that lasted kSteadySeconds starts the waits afresh: a peer
// that ends every session at once, however it ends it, is dialled after
// waits that grow as if its link were lost each time. Peers that are not
// trusted are dialled at most DialBudget::kDialsPerMinute times a minute per
// address, however many node ids that address announces and whether their
// handshakes complete or not; a dial the peer answers with a session that
// stands or lasted does not count (see DialBudget). What it logs about peers
// that are not trusted shares the budget of all such lines.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "murmel/transport/discovery/dial_budget.h"
#include "murmel/transport/discovery/lan_discovery.h"
#include "murmel/transport/discovery/quick_returns.h"
#include "murmel/transport/session/session_manager.h"
#include "murmel/transport/transport_report_list.h"
#include "murmel/transport/trust/trust_decisions.h"

namespace kelvane::plugin::murmel {

// The connection state of one discovered peer.
struct ConnectState {
    enum : int32_t { idle = 0, pending = 1, connected = 2, backing_off = 3 };
    int32_t state = idle;
    double retry_at = 0.0;         // on the `elapsed` clock
    double backoff = 2.0;          // the next wait after a failed or lost session
    double established_at = 0.0;   // on the `elapsed` clock, when its last session was established
    std::string prefilter_reason;  // the skip reason last logged, so a standing block is said once
    std::string peer_name;         // the name its last authenticated handshake gave
    uint32_t caps = 0;             // the capabilities its last authenticated handshake gave
};

class PeerConnections {
public:
    static constexpr double kInitialBackoff = 2.0;
    static constexpr double kMaxBackoff = 30.0;
    // How long a peer is waited for after a session ended to open a new one:
    // a reconnect takes a few round trips, also on a loaded machine.
    static constexpr double kComingBackSeconds = 10.0;
    // How long a session must have lasted for its loss to start the waits
    // again from kInitialBackoff: one ended sooner leaves them growing.
    static constexpr double kSteadySeconds = 5.0;
    // Dials per address and minute to peers that are not trusted and do not
    // answer: what announces new node ids from one address gets at most these.
    static constexpr size_t kUnprovenDialsPerMinute = DialBudget::kDialsPerMinute;

    PeerConnections(const LanDiscovery& discovery, SessionManager& sessions, TrustDecisions& trust,
                    TransportReportList& reports);
    PeerConnections(const PeerConnections&) = delete;
    PeerConnections& operator=(const PeerConnections&) = delete;

    // The clock of the retries: the sum of the tick intervals since the last clear.
    void advance(double dt) { elapsed_ += dt; }
    double elapsed() const { return elapsed_; }
    // Per tick: dials the peers that may be dialled, closes orphaned handshakes
    // and forgets the peers that are gone.
    void manage();

    // A session with the peer whose handshake proved `peer` is established.
    void established(const PeerProof& peer);
    // Waits before dialling the peer again; the name the lost session
    // proved, or "peer".
    std::string lost(uint64_t node);
    // Every closed session, established or not, with its reason.
    void closed(uint64_t node, const std::string& reason);
    // The peer's session ends (or ended) to open a new one at once. A peer
    // that is coming back already goes on waiting as it did.
    void expect_back(uint64_t node);
    bool coming_back(uint64_t node) const { return coming_back_.count(node) != 0; }
    // The peers that were coming back and did not, each once.
    std::vector<uint64_t> take_not_back();
    // Forgets every peer and starts the clock again.
    void clear();

    const std::map<uint64_t, ConnectState>& states() const { return states_; }

private:
    ConnectState& state_of(uint64_t node);
    void back_off(ConnectState& state);
    // Closes the handshakes of peers gone from discovery and forgets those
    // without a session.
    void forget_vanished();
    // A connection with the peer that may still carry what waits for it.
    bool connection_under_way(uint64_t node) const;
    // Whether this side dials the peer when it comes back (see the top).
    bool dials_on_return(uint64_t node) const;
    // The one dial at once of a return, when the peer's window allows it;
    // otherwise the peer waits as after a lost link, and false.
    bool grant_return(uint64_t node, ConnectState& state);
    // How many ends of a window were refused, once the window closed.
    void say_refused(uint64_t node, size_t refused);
    // Ends the wait for a peer that does not come back.
    void not_back(uint64_t node);
    // Those whose time is up with no session established.
    void end_overdue_returns();
    // Whether the peer may be dialled at `address` now: a peer that is not
    // trusted takes one of its address's dials of the minute, or waits.
    bool take_dial(uint64_t node, const std::string& address);
    // The peer as a log line names it: its node id, and the name its last
    // authenticated handshake gave.
    std::string named(uint64_t node) const;
    // A line about the peer, at `address` (may be empty): whole for a
    // trusted one, within the budget of what strangers make the host write
    // for the others.
    void log_about(uint64_t node, const std::string& address, const std::string& line);

    const LanDiscovery& discovery_;
    SessionManager& sessions_;
    TrustDecisions& trust_;
    TransportReportList& reports_;
    double elapsed_ = 0.0;
    std::map<uint64_t, ConnectState> states_;
    // A peer coming back: when on the `elapsed` clock it no longer is, and
    // whether this side dials it (and has).
    struct Return {
        double until = 0.0;
        bool dials = false;
        bool dialled = false;
    };
    std::map<uint64_t, Return> coming_back_;
    std::vector<uint64_t> not_back_;
    QuickReturns quick_returns_;
    // Dials to peers that are not trusted, per address.
    DialBudget dial_budget_{kSteadySeconds};
};

}  // namespace kelvane::plugin::murmel
