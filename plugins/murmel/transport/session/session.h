#pragma once
// One TCP connection between two murmel peers, from the first connect or
// accept to its close, and the reports the session manager makes about it.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "murmel/protocol/channel.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/session/byte_queue.h"

namespace kelvane::plugin::murmel {

enum class SessionState : int32_t {
    connecting = 0,        // outbound, TCP connect in progress
    awaiting_hello = 1,    // accepted, waiting for the peer's auth_hello
    hello_sent = 2,        // outbound, hello queued, waiting for auth_response
    response_sent = 3,     // accepted, response queued, waiting for auth_complete
    established = 4,       // handshake complete, channel keys in place
    auth_failed = 5,       // closed at the end of the tick
    goodbye_received = 6,  // goodbye or protocol violation; closed at the end of the tick
    // Established, and lost the tie to another connection of the same peer:
    // what the peer already wrote into it is handled (transfer frames aside),
    // then it closes, within the same step.
    handing_over = 7,
    // Ended on purpose while bytes it queued were still waiting for its
    // socket: nothing more is read, routed or queued on it; it closes once
    // they went (or, at the latest, kClosingSeconds later).
    closing = 8,
};

// The longest a session ended on purpose waits for what it queued to go.
inline constexpr double kClosingSeconds = 2.0;

// The close reason of a session whose peer said in its goodbye that it comes
// back at once (build_goodbye_reconnect).
inline constexpr const char* kPeerComesBack = "goodbye_reconnect";

// Its channel is open: it takes application frames and sends them.
inline bool carries_app_frames(SessionState state) {
    return state == SessionState::established || state == SessionState::handing_over;
}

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

struct Session {
    net::SocketHandle socket;
    uint64_t node_id = 0;
    std::string peer_name;
    std::string peer_ip;
    uint16_t peer_port = 0;
    SessionState state = SessionState::connecting;
    uint32_t caps = 0;
    std::string announced_fingerprint;
    std::string verified_fingerprint;
    std::string public_key_hex;

    // Handshake material; wiped as soon as the handshake ends either way.
    std::array<uint8_t, 32> local_nonce{};
    std::array<uint8_t, 32> peer_nonce{};
    std::array<uint8_t, 32> peer_public_key{};
    std::array<uint8_t, 32> local_ephemeral_public{};
    std::array<uint8_t, 32> local_ephemeral_secret{};
    std::array<uint8_t, 32> peer_ephemeral_public{};
    std::array<uint8_t, 64> transcript{};
    uint64_t pending_node_id = 0;
    std::string pending_name;
    std::string pending_hello;

    ChannelState channel;
    ByteQueue recv_buffer;
    ByteQueue send_buffer;
    double last_send = 0.0;
    double last_recv = 0.0;

    // Bookkeeping of the manager.
    uint64_t key = 0;            // the key the manager holds this session under
    uint64_t serial = 0;         // unique per session object, never reused
    bool temporary_key = false;  // accepted and not yet keyed by its verified id
    double started_at = 0.0;     // start of the handshake deadline
    bool ping_outstanding = false;
    // A pong stays unsent until the send position passes its end: while it
    // does, pings are not answered again.
    uint64_t bytes_queued = 0;
    uint64_t bytes_sent = 0;
    uint64_t pong_end = 0;
    bool reported_established = false;  // on_established was made for it
    std::string close_reason;           // set: closed with this reason at the end of the tick
    double closes_by = HUGE_VAL;        // closing: closed at this time even with bytes still queued
    // Where the manager keeps it between ticks, so that a tick looks only at
    // sessions with something to do.
    size_t watch_slot = SIZE_MAX;  // its socket's entry in the manager's poll set
    bool in_outbox = false;        // listed among the sessions with bytes to send
    double deadline = HUGE_VAL;    // when its timers are next looked at (HUGE_VAL: never listed)

    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void wipe_handshake_material();
};

// Reports of the manager; any member may be empty. They run synchronously
// inside the manager's operations and may call back into it (send, connect,
// close), but never into `tick`; `on_debug_log` must only record the line.
struct SessionCallbacks {
    // Once per session whose handshake succeeded, with the verified node id.
    std::function<void(uint64_t node_id, const std::string& display_name, const std::string& verified_fingerprint,
                       const std::string& public_key_hex)>
        on_established;
    // When a session that was reported established closes, for any reason.
    std::function<void(uint64_t node_id)> on_lost;
    // Every application frame opened on an established session, in order.
    std::function<void(uint64_t node_id, uint8_t type, uint16_t stream_id, const std::string& payload)> on_app_frame;
    // A handshake failed on a signature, on signing, on the shared secret or on
    // the peer's node id; the first argument is always 0.
    std::function<void(uint64_t zero, const std::string& sentence)> on_auth_failed;
    std::function<void(const std::string& line)> on_debug_log;
    // Every closed session, in any state, with its key, node id and reason.
    std::function<void(uint64_t key, uint64_t node_id, const std::string& reason)> on_closed;
    // Asked with the fingerprint of the key a peer's hello or response names,
    // before the session is answered or established: a reason that is not
    // empty ("blocked") ends the handshake there, so a peer the owner refused
    // never gets a session, only a failed handshake (and with it a growing
    // wait before it tries again).
    std::function<std::string(const std::string& fingerprint)> refuse_peer;
};

}  // namespace kelvane::plugin::murmel
