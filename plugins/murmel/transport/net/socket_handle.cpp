/*
 * Closes owned descriptors, turns errno after a failed call into "step: reason" text, and reads
 * back the port a socket is bound to, as after binding port 0.
 */
#include "murmel/transport/net/socket_handle.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane::plugin::murmel::net {

void SocketHandle::close() {
    if (fd_ >= 0) {
        // Linux releases the descriptor even when close reports EINTR: never retry.
        ::close(fd_);
        // Marking the handle empty makes a later close, destructor or move-assign skip the number,
        // which the system may already have reused.
        fd_ = -1;
    }
}

SocketHandle socket_failure(std::string* error, const char* step) {
    if (error != nullptr) *error = std::string(step) + ": " + std::strerror(errno);
    return {};
}

uint16_t local_port(const SocketHandle& socket) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(socket.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

}  // namespace kelvane::plugin::murmel::net
