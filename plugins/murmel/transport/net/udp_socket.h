#pragma once
// Non-blocking UDP on IPv4 for the discovery announces; close-on-exec like
// every socket of the transport.
#include <cstddef>
#include <cstdint>
#include <string>

#include "murmel/transport/net/socket_handle.h"

namespace kelvane::plugin::murmel::net {

// A socket bound to 0.0.0.0:port with SO_REUSEADDR and SO_BROADCAST, so that
// several endpoints on one machine can share the port and all hear a
// broadcast. Invalid when it cannot be created or bound, with the reason in
// `error` when given.
SocketHandle udp_open_broadcast(uint16_t port, std::string* error = nullptr);

// Sends one datagram to address:port (network-order address); true when the
// system took it whole.
[[nodiscard]] bool udp_send_to(const SocketHandle& socket, uint32_t address_be, uint16_t port, const void* data,
                               size_t size);

enum class DatagramStatus {
    received,   // a datagram of `length` bytes is in the buffer
    truncated,  // a datagram longer than the buffer was read and discarded
    none,       // nothing waiting, or the read failed
};

struct Datagram {
    DatagramStatus status = DatagramStatus::none;
    size_t length = 0;      // the datagram's full length, also when truncated
    std::string source_ip;  // dotted text of the sender
};

// Reads one datagram into buffer[0, capacity) without waiting.
Datagram udp_receive(const SocketHandle& socket, void* buffer, size_t capacity);

}  // namespace kelvane::plugin::murmel::net
