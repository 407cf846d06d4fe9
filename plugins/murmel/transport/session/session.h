#pragma once
// One TCP connection between two murmel peers, from the first connect or
// accept to its close.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "murmel/protocol/channel.h"
#include "murmel/transport/net/socket_handle.h"
#include "murmel/transport/session/byte_queue.h"
#include "murmel/transport/session/session_callbacks.h"
#include "murmel/transport/session/session_limits.h"
#include "murmel/transport/session/session_state.h"

namespace kelvane::plugin::murmel {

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

}  // namespace kelvane::plugin::murmel
