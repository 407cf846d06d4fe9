/*
 * Keeps each session's state machine and its handshake secrets. Every transition goes through the
 * private move helper, which changes the state only when the current state is in that transition's
 * list of allowed starting states. open_channel also initializes the channel and records what the
 * handshake proved about the peer. The close transitions record a reason and, for closing, a
 * deadline. The constructor starts the send and receive clocks at the creation time, so keep-alive
 * timing counts from the connect or accept.
 */
#include "murmel/transport/session/session.h"

#include <utility>

#include "murmel/protocol/crypto.h"

namespace kelvane::plugin::murmel {

// Zeroes every key, nonce and transcript buffer, then clears the pending id, name and hello. The
// handshake calls it when a step fails and again just before the channel opens.
void HandshakeSecrets::wipe() {
    secure_wipe(local_nonce.data(), local_nonce.size());
    secure_wipe(peer_nonce.data(), peer_nonce.size());
    secure_wipe(peer_public_key.data(), peer_public_key.size());
    secure_wipe(local_ephemeral_public.data(), local_ephemeral_public.size());
    secure_wipe(local_ephemeral_secret.data(), local_ephemeral_secret.size());
    secure_wipe(peer_ephemeral_public.data(), peer_ephemeral_public.size());
    secure_wipe(transcript.data(), transcript.size());
    pending_node_id = 0;
    pending_name.clear();
    pending_hello.clear();
}

// Only an accepted session, which starts in awaiting_hello, begins with a temporary key.
Session::Session(OwnerKey<SessionTable>, uint64_t key, uint64_t serial, double clock, SessionState first,
                 SessionOrigin origin)
    : key_(key),
      serial_(serial),
      temporary_key_(first == SessionState::awaiting_hello),
      started_at_(clock),
      socket_(std::move(origin.socket)),
      peer_ip_(std::move(origin.ip)),
      state_(first) {
    peer_.node_id = origin.node_id;
    peer_.port = origin.port;
    sending_.last_send = clock;
    receiving_.last_recv = clock;
}

// The handshake material wipes itself, and the channel its keys.
Session::~Session() = default;

// Once the flag is cleared, process_hellos skips this session, so a hello that arrives after
// rekeying is never answered.
void Session::rekeyed(OwnerKey<SessionTable>, uint64_t key) {
    key_ = key;
    temporary_key_ = false;
}

// Scans `from` in order and sets the state on the first match. For example, in hello_sent with
// from {hello_sent, response_sent}, the state becomes established. When nothing matches, the state
// stays as it was and the result is false.
bool Session::move(std::initializer_list<SessionState> from, SessionState to) {
    for (SessionState state : from) {
        if (state == state_) {
            state_ = to;
            return true;
        }
    }
    return false;
}

bool Session::connect_finished(OwnerKey<SessionTransitions>) {
    return move({SessionState::connecting}, SessionState::hello_sent);
}

bool Session::hello_answered(OwnerKey<SessionTransitions>) {
    return move({SessionState::awaiting_hello}, SessionState::response_sent);
}

bool Session::open_channel(OwnerKey<SessionTransitions>, std::span<const uint8_t, 64> keys) {
    // The channel is initialized only after the state change succeeds, so a refused transition
    // leaves it closed.
    if (!move({SessionState::hello_sent, SessionState::response_sent}, SessionState::established)) return false;
    channel_.init(keys);
    // The proof copies the peer facts as they are now, so later writes to peer_ do not change what
    // reports already hold.
    proof_ =
        std::make_shared<const PeerProof>(PeerProof{peer_.node_id, peer_.name, peer_.caps, peer_.announced_fingerprint,
                                                    peer_.verified_fingerprint, peer_.public_key_hex, serial_});
    return true;
}

bool Session::handshake_failed(OwnerKey<SessionTransitions>) {
    return move({SessionState::awaiting_hello, SessionState::hello_sent, SessionState::response_sent},
                SessionState::auth_failed);
}

bool Session::end_after_tick(OwnerKey<SessionTransitions>) {
    return move({SessionState::established, SessionState::handing_over}, SessionState::goodbye_received);
}

// goodbye_received is among its own starting states, so a second mark still returns true.
bool Session::mark_for_close(OwnerKey<SessionTransitions>, const char* reason) {
    if (!move({SessionState::connecting, SessionState::awaiting_hello, SessionState::hello_sent,
               SessionState::response_sent, SessionState::established, SessionState::handing_over,
               SessionState::goodbye_received},
              SessionState::goodbye_received))
        return false;
    // For example, "timeout" followed by "send_buffer_full" keeps "timeout".
    if (close_reason_.empty()) close_reason_ = reason;
    return true;
}

bool Session::hand_over(OwnerKey<SessionTransitions>) {
    return move({SessionState::established}, SessionState::handing_over);
}

// Unlike mark_for_close, this cannot start from goodbye_received, and it overwrites any earlier
// reason.
bool Session::begin_closing(OwnerKey<SessionTransitions>, const std::string& reason, double closes_by) {
    if (!move({SessionState::connecting, SessionState::awaiting_hello, SessionState::hello_sent,
               SessionState::response_sent, SessionState::established, SessionState::handing_over},
              SessionState::closing))
        return false;
    close_reason_ = reason;
    closes_by_ = closes_by;
    return true;
}

}  // namespace kelvane::plugin::murmel
