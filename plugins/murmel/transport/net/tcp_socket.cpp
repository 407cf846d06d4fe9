/*
 * Wraps non-blocking IPv4 TCP calls in small results. A connect is started here and checked later
 * with pending_socket_error, once the socket turns writable. Sockets are made with SOCK_NONBLOCK
 * and SOCK_CLOEXEC, and reads and writes pass MSG_DONTWAIT, so none of these calls waits; EAGAIN,
 * EWOULDBLOCK and EINTR all count as would_block.
 */
#include "murmel/transport/net/tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

#include "murmel/transport/net/ipv4.h"

namespace kelvane::plugin::murmel::net {
namespace {

void set_no_delay(const SocketHandle& socket) {
    int one = 1;
    // The result is ignored, so a failure only leaves the default coalescing of small writes.
    setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool is_would_block(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

SocketHandle tcp_listen(uint16_t port, int backlog, std::string* error) {
    SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return socket_failure(error, "socket");
    int one = 1;
    // SO_REUSEADDR lets the port be bound again while connections of an earlier listener linger in
    // TIME_WAIT.
    if (setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return socket_failure(error, "setsockopt");
    sockaddr_in addr = make_sockaddr(htonl(INADDR_ANY), port);
    if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return socket_failure(error, "bind");
    if (listen(socket.get(), backlog) != 0) return socket_failure(error, "listen");
    return socket;
}

std::optional<AcceptedConnection> tcp_accept(const SocketHandle& listener) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int fd = accept4(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // An empty queue (EAGAIN) and a real failure both give no connection, and the caller cannot
    // tell them apart.
    if (fd < 0) return std::nullopt;
    AcceptedConnection accepted;
    accepted.socket = SocketHandle(fd);
    set_no_delay(accepted.socket);
    accepted.peer_ip = format_ipv4(addr);
    accepted.peer_port = ntohs(addr.sin_port);
    return accepted;
}

StartedConnect tcp_connect_start(const std::string& ip, uint16_t port) {
    StartedConnect started;
    auto address = parse_ipv4(ip);
    if (!address) return started;
    SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return started;
    set_no_delay(socket);
    sockaddr_in addr = make_sockaddr(*address, port);
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        started.status = ConnectStatus::connected;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        // The connect goes on in the background; its outcome shows as writability.
        started.status = ConnectStatus::in_progress;
    } else {
        // Any other errno is a failure. Returning here lets the local handle close the descriptor.
        return started;
    }
    started.socket = std::move(socket);
    return started;
}

int pending_socket_error(const SocketHandle& socket) {
    int err = 0;
    socklen_t len = sizeof err;
    // When getsockopt itself fails, its own errno stands in, so a nonzero result still means not
    // connected.
    if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

bool bytes_waiting(const SocketHandle& socket) {
    uint8_t byte = 0;
    // MSG_PEEK leaves the byte queued. An ended stream (0), an error and an empty queue all give
    // false.
    return recv(socket.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

void discard_received(const SocketHandle& socket, size_t limit) {
    uint8_t sink[16384];
    for (size_t taken = 0; taken < limit;) {
        const ssize_t n = recv(socket.get(), sink, sizeof sink, MSG_DONTWAIT);
        // The loop stops at end of stream, on an error or when the queue is empty. Since the limit
        // is checked before each read, limit 1 still reads up to 16384 bytes.
        if (n <= 0) return;
        taken += static_cast<size_t>(n);
    }
}

IoResult socket_receive(const SocketHandle& socket, void* buffer, size_t capacity) {
    ssize_t n = recv(socket.get(), buffer, capacity, MSG_DONTWAIT);
    if (n > 0) return {IoStatus::done, static_cast<size_t>(n)};
    if (n == 0) return {IoStatus::closed, 0};
    // A reset is kept apart from other failures, so the caller can tell a peer that left from a
    // broken link.
    if (errno == ECONNRESET) return {IoStatus::failed, 0, true};
    return {is_would_block(errno) ? IoStatus::would_block : IoStatus::failed, 0};
}

IoResult socket_send(const SocketHandle& socket, const void* data, size_t size) {
    ssize_t n = send(socket.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) return {IoStatus::done, static_cast<size_t>(n)};
    // A send that moved nothing, as with size 0, is reported as would_block, which keeps done for
    // more than 0 bytes.
    if (n == 0) return {IoStatus::would_block, 0};
    return {is_would_block(errno) ? IoStatus::would_block : IoStatus::failed, 0};
}

}  // namespace kelvane::plugin::murmel::net
