#pragma once
// Loopback ports a test holds for its whole lifetime, taken from a socket the
// kernel bound to a free port, so that no other process (another suite on the
// same machine included) can take the number between choosing and using it.

#include <cstdint>

namespace kelvane::test_support {

// A TCP port on 127.0.0.1 that refuses every connection while the object
// lives: bound, never listening, and not bindable by anyone else.
class RefusedTcpPort {
public:
    RefusedTcpPort();
    ~RefusedTcpPort();
    RefusedTcpPort(const RefusedTcpPort&) = delete;
    RefusedTcpPort& operator=(const RefusedTcpPort&) = delete;

    // 0 when no socket could be bound.
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A TCP port on 127.0.0.1 that takes every connection and never answers:
// listening, it lets the kernel complete each handshake, and nothing ever
// reads or writes (a server that hangs). At most a backlog of connections is
// taken; later ones wait as unanswered ones would.
class SilentTcpPort {
public:
    SilentTcpPort();
    ~SilentTcpPort();
    SilentTcpPort(const SilentTcpPort&) = delete;
    SilentTcpPort& operator=(const SilentTcpPort&) = delete;

    // 0 when no socket could be bound and listen.
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A TCP port for a listener the code under test opens on 127.0.0.1. It is
// held on 127.0.0.2 (bound, never listening: a connection there is refused),
// beside the listener, so it stays held while the listener takes it: the
// kernel gives the number to no socket connecting out or binding every
// address, which a port closed before being handed on could go to.
class HeldTcpPort {
public:
    HeldTcpPort();
    ~HeldTcpPort();
    HeldTcpPort(const HeldTcpPort&) = delete;
    HeldTcpPort& operator=(const HeldTcpPort&) = delete;

    // 0 when no socket could be bound.
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A UDP port for a test's own sockets that bind every address with
// SO_REUSEADDR (discovery sockets): the holder sits on 127.0.0.2, so it
// receives neither what is sent to 127.0.0.1 nor the loopback broadcast, and
// a socket without SO_REUSEADDR (how the kernel picks a free port for anyone
// else) can never be given the number.
class HeldUdpPort {
public:
    HeldUdpPort();
    ~HeldUdpPort();
    HeldUdpPort(const HeldUdpPort&) = delete;
    HeldUdpPort& operator=(const HeldUdpPort&) = delete;

    // 0 when no socket could be bound.
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace kelvane::test_support
