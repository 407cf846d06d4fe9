/*
 * Picks the IPv4 address that discovery announces go to, from the value of the override variable.
 */
#include "murmel/transport/discovery/broadcast_address.h"

#include "murmel/transport/net/ipv4.h"
#include "platform/app_paths.h"

namespace kelvane::plugin::murmel {

AnnounceAddress choose_announce_address(std::string_view value) {
    // The constant always parses.
    const uint32_t fallback = net::parse_ipv4(kDefaultBroadcastAddress).value_or(0xFFFFFFFFu);
    if (value.empty()) return {fallback, {}};
    if (const auto address = net::parse_ipv4(value)) return {*address, {}};
    std::string warning = std::string(kBroadcastAddressVariable) + " is \"";
    warning += value;
    warning += "\", which is not an IPv4 address; announcing to ";
    warning += kDefaultBroadcastAddress;
    return {fallback, std::move(warning)};
}

AnnounceAddress announce_address_from_environment() {
    return choose_announce_address(platform::env_var(kBroadcastAddressVariable));
}

}  // namespace kelvane::plugin::murmel
