#pragma once
// What the manager's parts keep in each session. Every record has one
// owner: the session hands it out writable only to the part that shows the
// owner's key (OwnerKey), and read-only to everyone else. So one part writes
// each of a session's fields, and the others ask it or read.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "murmel/transport/session/byte_queue.h"

namespace kelvane::plugin::murmel {

// Only `Owner` can make one: a part shows it to reach the record it owns.
template <typename Owner>
class OwnerKey {
    friend Owner;
    constexpr OwnerKey() = default;
};

// Who is at the other end: what a dial was given, then what the handshake
// heard and proved. Owner: SessionHandshake.
struct PeerFacts {
    // Dialled: the id the peer announced, proved once the handshake holds;
    // accepted: 0 until then.
    uint64_t node_id = 0;
    std::string name;   // as its authenticated handshake gave it
    uint16_t port = 0;  // where it listens: dialled there, or as its hello says
    uint32_t caps = 0;
    std::string announced_fingerprint;
    std::string verified_fingerprint;
    std::string public_key_hex;
};

// What a session's handshake proved of its peer, fixed once its channel
// opened: shared by the session and every report that names it, so that a
// report handled after the session changed or closed still says what held
// when it was made.
struct PeerProof {
    uint64_t node_id = 0;  // verified
    std::string name;
    uint32_t caps = 0;
    std::string announced_fingerprint;
    std::string verified_fingerprint;
    std::string public_key_hex;
    uint64_t session = 0;  // the serial of the session that proved it
};

// The handshake's own material: wiped as soon as the handshake ends either
// way, and when the session goes. Owner: SessionHandshake.
struct HandshakeSecrets {
    std::array<uint8_t, 32> local_nonce{};
    std::array<uint8_t, 32> peer_nonce{};
    std::array<uint8_t, 32> peer_public_key{};
    std::array<uint8_t, 32> local_ephemeral_public{};
    std::array<uint8_t, 32> local_ephemeral_secret{};
    std::array<uint8_t, 32> peer_ephemeral_public{};
    std::array<uint8_t, 64> transcript{};
    uint64_t pending_node_id = 0;  // named by the hello or response, not proved yet
    std::string pending_name;
    std::string pending_hello;  // an accepted session's hello, waiting to be answered

    HandshakeSecrets() = default;
    ~HandshakeSecrets() { wipe(); }
    HandshakeSecrets(const HandshakeSecrets&) = delete;
    HandshakeSecrets& operator=(const HandshakeSecrets&) = delete;

    void wipe();
};

// The bytes queued for the peer and what went. Owner: SessionSender.
struct SendQueue {
    ByteQueue bytes;
    double last_send = 0.0;
    // Counted since the session began: a send position passes a queued frame
    // once bytes_sent reaches where bytes_queued stood after it.
    uint64_t bytes_queued = 0;
    uint64_t bytes_sent = 0;
    // The send position from which the bytes wait until they are let go:
    // they answer what the owner has not handed over yet. None: all may go.
    std::optional<uint64_t> held_from;
    bool in_outbox = false;  // listed among the sessions with bytes to send
};

// What came from the peer and is not cut into frames yet. Owner: FrameReader.
struct ReceiveQueue {
    ByteQueue bytes;
    double last_recv = 0.0;
};

// Pings and pongs. Owner: KeepAlive.
struct PingState {
    bool ping_outstanding = false;
    // A pong stays unsent until the send position passes its end: while it
    // does, pings are not answered again.
    uint64_t pong_end = 0;
};

// Its socket's entry in the poll set. Owner: SessionSockets.
struct PollEntry {
    size_t slot = SIZE_MAX;
};

// When its timers are next looked at (HUGE_VAL: never listed). Owner: SessionTimers.
struct TimerEntry {
    double deadline = HUGE_VAL;
};

}  // namespace kelvane::plugin::murmel
