#include "tests/support/held_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvane::test_support {
namespace {

// Binds `fd` to a free port of `address`; the port, or 0 when that fails.
int bind_free_port(int fd, const char* address) {
    if (fd < 0) return 0;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = 0;
    if (::inet_pton(AF_INET, address, &where.sin_addr) != 1) return 0;
    socklen_t length = sizeof where;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        return 0;
    }
    return ntohs(where.sin_port);
}

void close_socket(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

RefusedTcpPort::RefusedTcpPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    port_ = bind_free_port(fd_, "127.0.0.1");
    if (port_ == 0) close_socket(fd_);
}

RefusedTcpPort::~RefusedTcpPort() {
    close_socket(fd_);
}

SilentTcpPort::SilentTcpPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    port_ = bind_free_port(fd_, "127.0.0.1");
    constexpr int kBacklog = 64;
    if (port_ == 0 || ::listen(fd_, kBacklog) != 0) {
        port_ = 0;
        close_socket(fd_);
    }
}

SilentTcpPort::~SilentTcpPort() {
    close_socket(fd_);
}

HeldTcpPort::HeldTcpPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int port = bind_free_port(fd_, "127.0.0.2");
    if (port == 0) {
        close_socket(fd_);
        return;
    }
    port_ = static_cast<uint16_t>(port);
}

HeldTcpPort::~HeldTcpPort() {
    close_socket(fd_);
}

HeldUdpPort::HeldUdpPort() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // Bound without SO_REUSEADDR, the kernel picks a port no socket of any
    // address has; allowing reuse only afterwards lets the test's own sockets
    // share it.
    const int port = bind_free_port(fd_, "127.0.0.2");
    const int one = 1;
    if (port == 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        close_socket(fd_);
        return;
    }
    port_ = static_cast<uint16_t>(port);
}

HeldUdpPort::~HeldUdpPort() {
    close_socket(fd_);
}

}  // namespace kelvane::test_support
