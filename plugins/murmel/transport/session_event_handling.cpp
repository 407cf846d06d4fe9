// What the transport's parts do with what the sessions report: a session
// established, an application frame, a session closed (and with it, when it
// was established, the peer lost), a failed handshake and the log lines; and
// the application's disconnect of a peer.

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "murmel/transport/lan_transport_impl.h"
#include "murmel/transport/session/session_log.h"
#include "plugin_support/overloaded.h"

namespace kelvane::plugin::murmel {
namespace {

// The peer ended the session itself (it said goodbye, or its end of the
// socket closed or was reset as a quitting or killed program's is), rather
// than the link failing under it.
bool peer_left(const std::string& close_reason) {
    return close_reason == "goodbye_received" || close_reason == "remote_close" || close_reason == "remote_reset";
}

}  // namespace

void LanTransportImpl::handle_session_events() {
    // What handling queues goes out in the next write phase; what it closes
    // is reported in the list taken next, after everything before it. One
    // handler per kind: a kind added to the list does not compile until it
    // is handled here.
    LogBudget& budget = reports_.stranger_budget();
    const Overloaded handler{
        [&](const SessionAppFrame& frame) {
            dispatch_.on_app_frame(*frame.peer, frame.type, frame.stream_id, frame.payload, released_);
            handle_released();
        },
        [&](const SessionEstablished& established) { on_session_established(*established.peer); },
        [&](const SessionClosed& closed) {
            on_session_closed(closed);
            budget.ended(closed.session, closed.reason);
        },
        [&](const SessionAuthFailed& failed) {
            const std::string line = "auth failed: " + failed.sentence;
            if (budget.session_line(failed.session, failed.address, StrangerLine::auth_failure, line)) log(line);
        },
        [&](const SessionLogLine& line) {
            const std::string text = "session: " + line.line;
            // A line of no one session is about a connection refused as it
            // came, or a dial refused: nobody proven.
            if (line.session == 0) {
                reports_.log_stranger(StrangerLine::refused_connection, line.address, text);
            } else if (budget.session_line(line.session, line.address, StrangerLine::session, text)) {
                log(text);
            }
        },
    };
    // Each list taken is this call's own: a handler that makes the sessions
    // report more adds to the next list, and one that handles what it made
    // at once (a disconnect) takes a list of its own; neither touches this one.
    for (std::vector<SessionEvent> events = sessions_.take_events(); !events.empty();
         events = sessions_.take_events()) {
        for (const SessionEvent& event : events) std::visit(handler, event);
    }
}

void LanTransportImpl::on_session_established(const PeerProof& peer) {
    const uint64_t node = peer.node_id;
    connections_.established(peer);
    outgoing_.begin_session(node, peer.session);
    // Who it is decides how much of it is logged: a trusted peer's lines are
    // written whole, those that waited for its handshake too.
    LogBudget& budget = reports_.stranger_budget();
    if (trust_.trusted(peer.verified_fingerprint)) {
        for (const std::string& line : budget.trusted(peer.session)) log(line);
    } else {
        budget.not_trusted(peer.session);
    }
    // The application logs each notice.
    if (budget.notice(peer.session)) reports_.notice("Connected to " + peer.name + ".");
    // A session that closed again within the read that established it
    // carries nothing: its close follows in the list.
    const std::shared_ptr<const PeerProof> speaking = sessions_.peer(node);
    if (speaking == nullptr || speaking->session != peer.session) return;
    // What an earlier connection took with it unacknowledged goes again, and
    // what was written while the connection was in its handshake goes now,
    // oldest first.
    outgoing_.send_backlog(node);
    // Answers for files received whole that the peer may never have had.
    transfers_.confirm_again(node);
}

void LanTransportImpl::on_session_closed(const SessionClosed& closed) {
    if (close_observer_) close_observer_(closed.node, closed.reason);
    // Its peer ended it only to open a new one at once.
    if (closed.reason == kPeerComesBack) connections_.expect_back(closed.node);
    connections_.closed(closed.node, closed.reason);
    if (closed.was_established) on_session_lost(closed.node, closed.session, closed.reason);
}

void LanTransportImpl::on_session_lost(uint64_t node, uint64_t session, const std::string& reason) {
    // Nothing more of a transfer with this peer can arrive or leave. Whether
    // the peer left or the connection broke, the person can tell from the card.
    transfers_.on_peer_lost(node, peer_left(reason) ? "peer_left" : "session_lost");
    // What it sent undecided comes again on its next session.
    undecided_.drop(node, "session ended");
    // Its unacknowledged messages wait for the next session.
    outgoing_.end_session(node);
    const std::string name = connections_.lost(node);
    if (reports_.stranger_budget().notice(session)) reports_.notice("Lost connection to " + name + ".");
}

void LanTransportImpl::reconnect(uint64_t node, const std::string& reason) {
    // The peer is expected back before its close is reported: the loss then
    // imposes no wait, and when this side is the one to dial, it does.
    connections_.expect_back(node);
    sessions_.close_to_reconnect(node, reason);
}

void LanTransportImpl::handle_released() {
    // A frame let go passes the gate again, where its peer, decided about
    // and holding nothing, has nothing more to let go; whatever it adds
    // still follows what came before.
    while (!released_.empty()) {
        const std::vector<HeldRelease> releasing = std::exchange(released_, {});
        for (const HeldRelease& release : releasing) handle_release(release);
    }
}

void LanTransportImpl::handle_release(const HeldRelease& release) {
    const uint64_t node = release.from.node_id;
    // Trusted now: what its session still logs is written whole.
    if (trust_.trusted(release.from.verified_fingerprint)) {
        for (const std::string& line : reports_.stranger_budget().trusted(release.from.session)) log(line);
    }
    for (const HeldFrames::Frame& frame : release.frames) {
        if (!sessions_.is_established(node)) break;
        dispatch_.on_app_frame(release.from, frame.type, frame.stream_id, frame.payload, released_);
    }
    if (!release.incomplete || !sessions_.has_session(node)) return;
    log("ending the session with 0x" + hex_u64(node) +
        ": what it sent past its held frames goes again on a new session");
    reconnect(node, "held_frames_incomplete");
}

void LanTransportImpl::disconnect_peer(uint64_t node_id) {
    if (!sessions_.has_session(node_id)) return;
    log("trust_enforcement action=disconnect peer=" + std::to_string(node_id));
    sessions_.close_session(node_id, "trust_enforcement");
    handle_session_events();
}

}  // namespace kelvane::plugin::murmel
