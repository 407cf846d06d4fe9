/*
 * Converts between dotted-quad IPv4 text and sockaddr_in through inet_pton and inet_ntop.
 * Addresses stay in network byte order; only the port is swapped.
 */
#include "murmel/transport/net/ipv4.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace kelvane::plugin::murmel::net {

std::optional<uint32_t> parse_ipv4(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    char buf[16] = {};
    std::memcpy(buf, text.data(), text.size());
    in_addr addr{};
    if (inet_pton(AF_INET, buf, &addr) != 1) return std::nullopt;
    return addr.s_addr;
}

std::string format_ipv4(const sockaddr_in& addr) {
    char buf[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &addr.sin_addr, buf, sizeof buf) == nullptr) return {};
    return buf;
}

sockaddr_in make_sockaddr(uint32_t address_be, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address_be;
    return addr;
}

}  // namespace kelvane::plugin::murmel::net
