#pragma once
#include <cstdint>
#include <string>

namespace kelvane::plugin::murmel::net {

// Owns one socket descriptor and closes it when it goes. Moved, never copied,
// so a descriptor is closed exactly once.
class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : fd_(fd) {}
    ~SocketHandle() { close(); }

    SocketHandle(SocketHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SocketHandle& operator=(SocketHandle&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
};

// What a socket call that just failed says, as "step: reason" from errno, in
// `error` when given; an invalid handle to return.
SocketHandle socket_failure(std::string* error, const char* step);

// The local port an IPv4 socket is bound to; 0 when the query fails.
uint16_t local_port(const SocketHandle& socket);

}  // namespace kelvane::plugin::murmel::net
