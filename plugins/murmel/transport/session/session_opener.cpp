/*
 * Starts sessions on both sides: the listener accepts a few inbound connections per tick, up to a
 * cap on those still in their handshake, and outbound dials become sessions whose non-blocking
 * connect is completed once poll reports their socket. Every new session has its timers scheduled
 * and its socket watched before anything else. A finished connect passes through the transitions,
 * changes what its socket is polled for and sends the hello naming this listener's port. Failed
 * connects are only collected here and closed by the caller.
 */
#include "murmel/transport/session/session_opener.h"

#include <poll.h>

#include <utility>

#include "murmel/transport/net/tcp_socket.h"
#include "murmel/transport/session/session_log.h"

namespace kelvane::plugin::murmel {

bool SessionOpener::open_listener(uint16_t port, std::string* error) {
    listener_ = net::tcp_listen(port, kListenBacklog, error);
    if (!listener_.valid()) {
        // After a failed listen the port reads 0, and later hellos name 0.
        listen_port_ = 0;
        return false;
    }
    // Read back from the socket, so a request for port 0 yields the port actually bound.
    listen_port_ = net::local_port(listener_);
    return true;
}

void SessionOpener::close_listener() {
    listener_.close();
    listen_port_ = 0;
}

void SessionOpener::started(Session& session) {
    timers_.reschedule(session);
    sockets_.watch(session);
}

void SessionOpener::accept_pending() {
    if (!listener_.valid()) return;
    for (int i = 0; i < kAcceptsPerTick; ++i) {
        auto accepted = net::tcp_accept(listener_);
        if (!accepted) break;
        // Connections that never finish their handshake must not pile up:
        // past the bound a new one is closed as soon as it is taken.
        const size_t bound = shared_.limits.max_pending_inbound;
        // With the default bound of 16 and 16 temporary sessions, a 17th connection is taken and
        // dropped without a session, and the loop goes on.
        if (table_.count_temporary() >= bound) {
            if (!refusing_inbound_) shared_.log("inbound_refused pending=" + std::to_string(bound), accepted->peer_ip);
            refusing_inbound_ = true;
            continue;
        }
        // The run of refusals has ended, so the next refusal is logged again.
        refusing_inbound_ = false;
        SessionOrigin origin;
        origin.socket = std::move(accepted->socket);
        origin.ip = std::move(accepted->peer_ip);
        Session& session = table_.create_accepted(shared_.clock, std::move(origin));
        started(session);
        shared_.log_session(session, "inbound_accepted");
    }
}

void SessionOpener::connect(const std::string& ip, uint16_t port, uint64_t node_id) {
    // A session already keyed by this node id, in any state, is left alone.
    if (table_.contains(node_id)) return;
    // Such an id could never pass the handshake, and as a key it could take
    // the place of an accepted connection's temporary key.
    if (shared_.is_reserved_node_id(node_id)) {
        shared_.log("connect refused: reserved node id 0x" + hex_u64(node_id));
        return;
    }
    auto dial = net::tcp_connect_start(ip, port);
    // Any other status becomes a session; finish_connect completes it once poll reports its
    // socket.
    if (dial.status == net::ConnectStatus::failed) return;

    SessionOrigin origin;
    origin.socket = std::move(dial.socket);
    origin.ip = ip;
    origin.port = port;
    Session& session = table_.create_dialled(node_id, shared_.clock, std::move(origin));
    started(session);
    shared_.log_session(session, "connect_started");
}

void SessionOpener::finish_connect(const SessionRef& ref, short events, std::vector<uint64_t>& failed) {
    Session* session = table_.find_live(ref);
    // Stale refs and sessions no longer connecting are ignored.
    if (session == nullptr || session->state() != SessionState::connecting) return;
    const bool error = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
                       ((events & POLLOUT) != 0 && net::pending_socket_error(session->socket()) != 0);
    if (error) {
        shared_.log_session(*session, "connect_failed");
        // Closed by the caller only after every connect is examined.
        failed.push_back(ref.key);
    } else if ((events & POLLOUT) != 0) {
        // When the transition is refused, nothing more happens here.
        if (!transitions_.connect_finished(*session)) return;
        sockets_.connected(*session);
        handshake_.send_hello(*session, listen_port_);
        shared_.log_session(*session, "auth_hello_sent");
    }
}

}  // namespace kelvane::plugin::murmel
