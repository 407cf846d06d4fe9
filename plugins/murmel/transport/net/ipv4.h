#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr_in;

namespace kelvane::plugin::murmel::net {

// A dotted-quad IPv4 text as an address in network byte order; none for
// anything else (names are never resolved here).
std::optional<uint32_t> parse_ipv4(std::string_view text);

// The address of `addr` as dotted-quad text.
std::string format_ipv4(const sockaddr_in& addr);

// An IPv4 socket address for a network-order address and a host-order port.
sockaddr_in make_sockaddr(uint32_t address_be, uint16_t port);

}  // namespace kelvane::plugin::murmel::net
