#include "murmel/transport/session/session.h"

#include <utility>

#include "murmel/protocol/crypto.h"

namespace kelvane::plugin::murmel {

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

void Session::rekeyed(OwnerKey<SessionTable>, uint64_t key) {
    key_ = key;
    temporary_key_ = false;
}

void Session::connect_finished() {
    state_ = SessionState::hello_sent;
}

void Session::hello_answered() {
    state_ = SessionState::response_sent;
}

void Session::open_channel(std::span<const uint8_t, 64> keys) {
    channel_.init(keys);
    proof_ =
        std::make_shared<const PeerProof>(PeerProof{peer_.node_id, peer_.name, peer_.caps, peer_.announced_fingerprint,
                                                    peer_.verified_fingerprint, peer_.public_key_hex, serial_});
    state_ = SessionState::established;
}

void Session::handshake_failed() {
    state_ = SessionState::auth_failed;
}

void Session::end_after_tick() {
    state_ = SessionState::goodbye_received;
}

void Session::mark_for_close(const char* reason) {
    if (close_reason_.empty()) close_reason_ = reason;
    end_after_tick();
}

void Session::hand_over() {
    state_ = SessionState::handing_over;
}

void Session::begin_closing(const std::string& reason, double closes_by) {
    state_ = SessionState::closing;
    close_reason_ = reason;
    closes_by_ = closes_by;
}

}  // namespace kelvane::plugin::murmel
