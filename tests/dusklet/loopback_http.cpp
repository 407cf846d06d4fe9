#include "tests/dusklet/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace dusklet_test {
namespace {

int connect_to(const char* ip, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Without these timeouts, a server that never answers or never closes would hang the test;
    // with them, connect, send or recv fail after five seconds.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Lines of /proc/net/tcp or tcp6 in LISTEN state on `port`: their local addresses.
std::vector<std::string> listening_addresses(const char* table, uint16_t port) {
    std::vector<std::string> out;
    std::ifstream in(table);
    std::string line;
    // The first line holds column titles, so it is read and dropped.
    std::getline(in, line);  // header
    char want[8];
    // The table shows the local port as four uppercase hex digits after the last colon, so the
    // port is formatted the same way for a string compare; port 8080 becomes "1F90".
    std::snprintf(want, sizeof want, "%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        size_t colon = local.rfind(':');
        // Only sockets in the LISTEN state count, and a line whose address field has no colon is
        // skipped.
        if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == want) {
            out.push_back(local.substr(0, colon));
        }
    }
    return out;
}

}  // namespace

int http_status(const char* ip, uint16_t port, const std::string& request) {
    int fd = connect_to(ip, port);
    if (fd < 0) return -1;
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string response;
    char buffer[1024];
    // Reads until the peer closes, an error occurs or the receive timeout runs out; whatever
    // arrived is kept.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    int status = 0;
    // Only the code is taken from a line such as "HTTP/1.1 404 Not Found"; an empty or malformed
    // response gives 0.
    if (std::sscanf(response.c_str(), "HTTP/1.%*d %d", &status) != 1) return 0;
    return status;
}

int http_get(uint16_t port, const std::string& target) {
    return http_status("127.0.0.1", port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

bool can_connect(const char* ip, uint16_t port) {
    int fd = connect_to(ip, port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The zeroed address leaves port 0, so the kernel picks a free port and getsockname reports it;
// the listening socket keeps the port taken until the destructor closes it.
TakenPort::TakenPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

TakenPort::~TakenPort() {
    if (fd_ >= 0) ::close(fd_);
}

bool listens_on_loopback_only(uint16_t port) {
    std::vector<std::string> v4 = listening_addresses("/proc/net/tcp", port);
    std::vector<std::string> v6 = listening_addresses("/proc/net/tcp6", port);
    // No IPv4 listener at all, or any IPv6 listener on the port, gives false.
    if (v4.empty() || !v6.empty()) return false;
    for (const std::string& a : v4) {
        if (a != "0100007F") return false;  // 127.0.0.1 in the kernel's byte order
    }
    return true;
}

}  // namespace dusklet_test
