#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::plugin::murmel {

// The environment variable that moves discovery announces off the limited
// broadcast address, for example to 127.255.255.255 so that several endpoints
// on one machine hear each other without anything leaving it.
inline constexpr const char* kBroadcastAddressVariable = "KELVANE_MURMEL_BROADCAST";
inline constexpr const char* kDefaultBroadcastAddress = "255.255.255.255";

// Where announces go, and what to tell the user about the choice.
struct AnnounceAddress {
    uint32_t address = 0;  // network byte order
    std::string warning;   // empty unless the variable's value could not be used
};

// For a value of the variable: its address when it is a dotted IPv4 address,
// 255.255.255.255 when it is empty; any other value also gives
// 255.255.255.255, with a warning that names the value and the address used,
// so a mistyped override neither silences discovery nor goes unnoticed.
AnnounceAddress choose_announce_address(std::string_view value);
AnnounceAddress announce_address_from_environment();

}  // namespace kelvane::plugin::murmel
