/*
 * Opens the broadcast-capable UDP socket for discovery announces and moves single datagrams
 * through it without waiting. The sender is reported as dotted text, and oversize datagrams are
 * reported as truncated.
 */
#include "murmel/transport/net/udp_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include "murmel/transport/net/ipv4.h"

namespace kelvane::plugin::murmel::net {

SocketHandle udp_open_broadcast(uint16_t port, std::string* error) {
    SocketHandle socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return socket_failure(error, "socket");
    int one = 1;
    // SO_REUSEADDR lets several endpoints on one machine bind the same port. SO_BROADCAST is
    // required before sendto may target a broadcast address.
    if (setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
        return socket_failure(error, "setsockopt");
    sockaddr_in addr = make_sockaddr(htonl(INADDR_ANY), port);
    if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return socket_failure(error, "bind");
    return socket;
}

bool udp_send_to(const SocketHandle& socket, uint32_t address_be, uint16_t port, const void* data, size_t size) {
    sockaddr_in addr = make_sockaddr(address_be, port);
    ssize_t n = sendto(socket.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&addr),
                       sizeof addr);
    // An error (-1) and a short count both give false.
    return n >= 0 && static_cast<size_t>(n) == size;
}

Datagram udp_receive(const SocketHandle& socket, void* buffer, size_t capacity) {
    Datagram out;
    sockaddr_in from{};
    iovec iov{buffer, capacity};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // MSG_TRUNC makes the result the datagram's real length, so an oversize
    // datagram is told apart from one that exactly fills the buffer.
    ssize_t n = recvmsg(socket.get(), &msg, MSG_DONTWAIT | MSG_TRUNC);
    // An empty queue or a failed read leaves status none, with length 0 and no source.
    if (n < 0) return out;
    out.length = static_cast<size_t>(n);
    // With capacity 512 and a 600-byte datagram, n is 600, so length is 600 and the status is
    // truncated; the buffer holds only the first 512 bytes.
    out.status = (out.length > capacity || (msg.msg_flags & MSG_TRUNC) != 0) ? DatagramStatus::truncated
                                                                             : DatagramStatus::received;
    out.source_ip = format_ipv4(from);
    return out;
}

}  // namespace kelvane::plugin::murmel::net
