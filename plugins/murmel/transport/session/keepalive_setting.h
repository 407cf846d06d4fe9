#pragma once
#include <string>
#include <string_view>

#include "murmel/transport/session/session_limits.h"

namespace kelvane::plugin::murmel {

// The environment variable that shortens the keep-alive of established
// sessions: the seconds of silence after which one ends (pings go after a
// third of them, as with the defaults). Two hosts on one machine can then see
// a silent peer given up within seconds instead of after the default's wait.
inline constexpr const char* kKeepAliveVariable = "KELVANE_MURMEL_KEEPALIVE";

// The shortest keep-alive a value may ask for, in seconds. A host busy with
// other work (a loaded machine, a frame that takes long) can leave a ping
// unanswered for a good part of a second; a shorter keep-alive would end
// sessions that are alive.
inline constexpr double kLeastKeepAlive = 1.0;

// Session limits with the keep-alive a value asks for, and what to tell the user.
struct KeepAliveSetting {
    SessionLimits limits;
    std::string warning;  // empty unless the value could not be used
};

// For a value of the variable: the default limits when it is empty; a number
// of seconds from kLeastKeepAlive to the default time-out sets the time-out
// and the ping interval; any other value keeps the defaults, with a warning
// that names the value and why, so a mistyped one neither stretches nor
// shortens the keep-alive, nor goes unnoticed.
KeepAliveSetting choose_keepalive(std::string_view value);
// What mends a value that is not used: the values it may take.
std::string keepalive_remedy();
KeepAliveSetting keepalive_from_environment();

}  // namespace kelvane::plugin::murmel
