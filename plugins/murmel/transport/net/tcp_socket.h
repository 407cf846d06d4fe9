#pragma once
// Non-blocking TCP on IPv4. Every descriptor is opened close-on-exec so that
// processes the host starts never inherit a chat connection, and every write
// passes MSG_NOSIGNAL so that a peer reset never raises SIGPIPE in the host.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "murmel/transport/net/io_result.h"
#include "murmel/transport/net/socket_handle.h"

namespace kelvane::plugin::murmel::net {

// A listener on every IPv4 address at `port` (0: the system picks), with
// SO_REUSEADDR; invalid on any failure, with the reason in `error` when given.
SocketHandle tcp_listen(uint16_t port, int backlog, std::string* error = nullptr);

struct AcceptedConnection {
    SocketHandle socket;  // non-blocking, close-on-exec, TCP_NODELAY
    std::string peer_ip;
    uint16_t peer_port = 0;
};

// One pending connection, or none when nothing is waiting or accepting failed.
[[nodiscard]] std::optional<AcceptedConnection> tcp_accept(const SocketHandle& listener);

enum class ConnectStatus { in_progress, connected, failed };

struct StartedConnect {
    SocketHandle socket;  // non-blocking, close-on-exec, TCP_NODELAY; invalid when failed
    ConnectStatus status = ConnectStatus::failed;
};

// Starts a connection to ip:port without waiting. A connect that cannot finish
// at once (EINPROGRESS) is reported as in progress, never as a failure.
StartedConnect tcp_connect_start(const std::string& ip, uint16_t port);

// The error a finished connect left on the socket (0: connected).
int pending_socket_error(const SocketHandle& socket);

// Whether bytes from the peer wait to be read; none are taken.
bool bytes_waiting(const SocketHandle& socket);

// Reads and drops what the peer sent, up to `limit` bytes, without waiting.
// A socket closed with unread bytes resets the connection, which may cost
// the peer the last bytes written to it; emptied first, it ends in order.
void discard_received(const SocketHandle& socket, size_t limit);

// One read of at most `capacity` bytes.
[[nodiscard]] IoResult socket_receive(const SocketHandle& socket, void* buffer, size_t capacity);

// One write of at most `size` bytes; never raises SIGPIPE.
[[nodiscard]] IoResult socket_send(const SocketHandle& socket, const void* data, size_t size);

}  // namespace kelvane::plugin::murmel::net
