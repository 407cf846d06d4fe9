#pragma once
// How sessions begin: the listener, whose connections are accepted up to a
// bound on those still in their handshake, and the outbound connections,
// dialled and watched until their connect finishes and the hello goes. It
// owns the listener, its port and whether the current run of refusals was
// logged.

#include <cstdint>
#include <string>
#include <vector>

#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/session/session_handshake.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_sockets.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_timers.h"
#include "murmel/transport/session/session_transitions.h"

namespace kelvane::plugin::murmel {

class SessionOpener {
public:
    // Connections accepted per tick, and the listener's backlog.
    static constexpr int kAcceptsPerTick = 4;
    static constexpr int kListenBacklog = 8;

    SessionOpener(const SessionShared& shared, SessionTable& table, SessionSockets& sockets, SessionTimers& timers,
                  SessionTransitions& transitions, SessionHandshake& handshake)
        : shared_(shared),
          table_(table),
          sockets_(sockets),
          timers_(timers),
          transitions_(transitions),
          handshake_(handshake) {}
    SessionOpener(const SessionOpener&) = delete;
    SessionOpener& operator=(const SessionOpener&) = delete;

    // False, with the reason in `error` when given, when it cannot be opened.
    [[nodiscard]] bool open_listener(uint16_t port, std::string* error);
    void close_listener();
    uint16_t listen_port() const { return listen_port_; }
    int listener_socket() const { return listener_.get(); }

    void accept_pending();
    // See SessionManager::connect.
    void connect(const std::string& ip, uint16_t port, uint64_t node_id);
    // A dialled session's socket reported `events`: the hello goes once it is
    // connected; its key is added to `failed` when the connect failed.
    void finish_connect(const SessionRef& ref, short events, std::vector<uint64_t>& failed);

private:
    // Its timers and its socket listed.
    void started(Session& session);

    const SessionShared& shared_;
    SessionTable& table_;
    SessionSockets& sockets_;
    SessionTimers& timers_;
    SessionTransitions& transitions_;
    SessionHandshake& handshake_;
    net::SocketHandle listener_;
    uint16_t listen_port_ = 0;
    bool refusing_inbound_ = false;  // the refusal is logged once per run of refusals
};

}  // namespace kelvane::plugin::murmel
