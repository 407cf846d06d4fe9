#pragma once
// What the transport's parts and its facade both speak of: the outcome of a
// chat message handed over, and how many unacknowledged messages are kept.
// The facade (lan_transport.h) hands these on to the application; the parts
// take them from here, below it.

#include <cstddef>

namespace kelvane::plugin::murmel {

// What became of a chat message handed to the transport, returned by the
// call that handed it over and reported nowhere else.
enum class SendOutcome {
    sent,           // queued for the peer's established session, or kept for the one in its handshake
    not_connected,  // not started, or no connection with the peer at all
    too_large,      // it would not fit one sealed frame
    refused,        // the session takes no more bytes now
};

// Unacknowledged messages a transport keeps to send again, across all peers.
inline constexpr size_t kMaxUnacknowledgedMessages = 1024;

}  // namespace kelvane::plugin::murmel
