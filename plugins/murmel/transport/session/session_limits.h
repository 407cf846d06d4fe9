#pragma once
// The tunables a session manager is made with.

#include <cstddef>
#include <cstdint>

namespace kelvane::plugin::murmel {

// Accepted connections are keyed from here upward until their handshake names
// the peer. A verified node id in this range is refused, so a permanent key can
// never be taken for a temporary one or collide with one.
inline constexpr uint64_t kFirstTemporaryKey = 0xFFFFFFFF00000000ULL;

// Tunables of the manager. The defaults are the protocol's; tests shorten them.
struct SessionLimits {
    // Seconds from the connect or accept to a finished handshake. Counted from
    // the start and never refreshed by received bytes, so a peer trickling
    // bytes cannot hold an unauthenticated connection open.
    double handshake_timeout = 15.0;
    double keepalive_interval = 5.0;  // idle sending time before a ping
    double keepalive_timeout = 15.0;  // silence that ends an established session
    // Bytes queued for one peer beyond which the session is closed: a peer
    // that stops reading must not make the host's memory grow without end.
    size_t max_send_buffer = size_t{32} << 20;
    // Bytes queued across all sessions beyond which a frame is refused (the
    // session stays): many peers that stop reading must not add up to
    // unbounded memory either. Attachment transfers pump under this bound.
    size_t max_total_send_buffer = size_t{64} << 20;
    // Accepted connections still in their handshake; more are closed at once.
    size_t max_pending_inbound = 16;
    // First temporary key and start of the refused node-id range.
    uint64_t temporary_key_base = kFirstTemporaryKey;
};

}  // namespace kelvane::plugin::murmel
