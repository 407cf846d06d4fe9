#pragma once
#include <cstdint>
#include <optional>

namespace kelvane::plugin::murmel {

// The environment variable that moves discovery announces off the limited
// broadcast address, for example to 127.255.255.255 so that several endpoints
// on one machine hear each other without anything leaving it.
inline constexpr const char* kBroadcastAddressVariable = "KELVANE_MURMEL_BROADCAST";
inline constexpr const char* kDefaultBroadcastAddress = "255.255.255.255";

// Where announces go, in network byte order: the variable's address when it is
// set to a non-empty value, else 255.255.255.255. A value that is not a dotted
// IPv4 address gives none, and no announce is sent: a mistyped override must
// not silently fall back to broadcasting on the real network.
std::optional<uint32_t> announce_address_from_environment();

}  // namespace kelvane::plugin::murmel
