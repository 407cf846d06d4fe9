#pragma once
// Plain-socket HTTP on loopback, so a test controls every byte of a request.
#include <cstdint>
#include <string>

namespace dusklet_test {

// Sends `request` as is to ip:port and returns the response's status code;
// -1 when nothing accepts the connection, 0 when no status line came back.
int http_status(const char* ip, uint16_t port, const std::string& request);
int http_get(uint16_t port, const std::string& target);  // a well-formed GET to 127.0.0.1

bool can_connect(const char* ip, uint16_t port);

// A socket listening on 127.0.0.1 at a free port, closed when it goes.
class TakenPort {
public:
    TakenPort();
    ~TakenPort();
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// True when every listening TCP socket on `port` (IPv4 and IPv6) is bound to 127.0.0.1 and one exists.
bool listens_on_loopback_only(uint16_t port);

}  // namespace dusklet_test
