/*
 * Picks the announce address: the environment variable's value when it is non-empty, else the
 * default, parsed as dotted IPv4.
 */
#include "murmel/transport/broadcast_address.h"

#include "murmel/transport/net/ipv4.h"
#include "platform/app_paths.h"

namespace kelvane::plugin::murmel {

std::optional<uint32_t> announce_address_from_environment() {
    const std::string value = platform::env_var(kBroadcastAddressVariable);
    return net::parse_ipv4(value.empty() ? kDefaultBroadcastAddress : value);
}

}  // namespace kelvane::plugin::murmel
