#pragma once
// What a session manager reports to its owner.

#include <cstdint>
#include <functional>
#include <string>

namespace kelvane::plugin::murmel {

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
