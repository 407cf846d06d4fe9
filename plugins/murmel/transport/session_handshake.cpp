// The three-message handshake: auth_hello (initiator), auth_response
// (responder, signed), auth_complete (initiator, signed); then the channel keys,
// the permanent key of an accepted session and the reduction of two sessions
// between the same peers to one.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/handshake_crypto.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/peer_names.h"
#include "murmel/transport/session_log.h"
#include "murmel/transport/session_manager.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr size_t kLoggedFingerprintChars = 16;

std::string expected_fingerprint(const std::array<uint8_t, 32>& public_key) {
    std::array<uint8_t, 32> fingerprint{};
    fingerprint_bytes(public_key, fingerprint);
    std::string text = format_fingerprint(fingerprint);
    secure_wipe(fingerprint.data(), fingerprint.size());
    return text;
}

template <size_t N>
std::string hex_of(const std::array<uint8_t, N>& bytes) {
    return hex_encode(bytes.data(), bytes.size());
}

// What hello and response both say of this side.
template <typename Record>
Record own_handshake_fields(const ChatIdentity& identity, const Session& session, const std::string& username) {
    Record record;
    record.v = 1;
    record.name = username;
    record.pk = identity.public_key_hex();
    record.nonce = hex_of(session.local_nonce);
    record.epk = hex_of(session.local_ephemeral_public);
    record.caps = kProtocolCaps;
    record.fp = identity.full_fingerprint();
    return record;
}

// Fresh nonce and ephemeral key pair for this side of one handshake.
bool draw_local_keys(const RandomSource& random, Session& session) {
    return random_bytes(random, session.local_nonce.data(), session.local_nonce.size()) &&
           make_ephemeral_key_pair(random, session.local_ephemeral_secret, session.local_ephemeral_public);
}

// Wipes a local secret block when the step that needed it ends, whichever way.
template <size_t N>
struct WipedArray {
    std::array<uint8_t, N> bytes{};
    ~WipedArray() { secure_wipe(bytes.data(), bytes.size()); }
};

}  // namespace

void SessionManager::fail_handshake(Session& session, const char* reason) {
    log_handshake(session, std::string("] auth_failed reason=") + reason);
    session.wipe_handshake_material();
    session.state = SessionState::auth_failed;
    schedule(session, clock_);
}

bool SessionManager::refused(Session& session, const std::string& fingerprint) {
    if (!callbacks_.refuse_peer) return false;
    const std::string reason = callbacks_.refuse_peer(fingerprint);
    if (reason.empty()) return false;
    log_handshake(session, "] peer_refused reason=" + reason);
    fail_handshake(session, "peer_refused");
    return true;
}

void SessionManager::report_auth_failed(const char* sentence) {
    if (callbacks_.on_auth_failed) callbacks_.on_auth_failed(0, sentence);
}

void SessionManager::report_established(Session& session) {
    session.reported_established = true;
    if (!callbacks_.on_established) return;
    // Copies: the callback may close this very session.
    const uint64_t node_id = session.node_id;
    const std::string name = session.peer_name;
    const std::string fingerprint = session.verified_fingerprint;
    const std::string key_hex = session.public_key_hex;
    callbacks_.on_established(node_id, name, fingerprint, key_hex);
}

bool SessionManager::sign(std::string_view role, const Session& session, std::span<uint8_t, 64> signature) const {
    return identity_ready() && signer_ != nullptr && signer_->sign_handshake(role, session.transcript, signature);
}

void SessionManager::send_auth_hello(Session& session) {
    // Without an identity nothing is sent; the handshake deadline ends it.
    if (!identity_ready()) return;
    if (!draw_local_keys(random_, session)) {
        fail_handshake(session, "random_source_failed");
        return;
    }
    auto hello = own_handshake_fields<AuthHello>(*identity_, session, local_.name);
    hello.tcp_port = listen_port_;
    // A handshake frame that cannot be queued ends the session now rather
    // than at the handshake deadline.
    if (!queue_frame(session, FrameType::auth_hello, 0, build_auth_hello(hello)))
        mark_for_close(session, "send_buffer_full");
}

void SessionManager::process_hellos() {
    if (hellos_.empty()) return;
    scratch_refs_.clear();
    std::swap(scratch_refs_, hellos_);
    for (const auto& ref : scratch_refs_) {
        Session* session = find_live(ref);
        if (session == nullptr || !session->temporary_key || session->pending_hello.empty()) continue;
        log_session(*session, "auth_hello_received");
        const std::string hello = std::move(session->pending_hello);
        session->pending_hello.clear();
        on_auth_hello(*session, hello);
    }
}

void SessionManager::on_auth_hello(Session& session, const std::string& payload) {
    AuthHello hello;
    if (!parse_auth_hello(payload, hello)) return fail_handshake(session, "decode_failed");
    if (!identity_ready()) return fail_handshake(session, "identity_unavailable");
    if (!hex_decode(hello.pk, session.peer_public_key.data(), session.peer_public_key.size()) ||
        !hex_decode(hello.nonce, session.peer_nonce.data(), session.peer_nonce.size()) ||
        !hex_decode(hello.epk, session.peer_ephemeral_public.data(), session.peer_ephemeral_public.size())) {
        return fail_handshake(session, "pubkey_hex_decode_failed");
    }
    const std::string fingerprint = expected_fingerprint(session.peer_public_key);
    if (!hello.fp.empty() && hello.fp != fingerprint) return fail_handshake(session, "fingerprint_hex_decode_failed");

    if (refused(session, fingerprint)) return;

    const uint64_t peer_node_id = node_id_from_public_key(session.peer_public_key);
    if (is_reserved_node_id(peer_node_id)) {
        // Its permanent key would fall among the temporary keys.
        fail_handshake(session, "reserved_node_id");
        return report_auth_failed("peer node id falls in the reserved range");
    }
    session.pending_node_id = peer_node_id;
    session.pending_name = clean_display_name(hello.name);
    session.caps = hello.caps;
    session.peer_port = hello.tcp_port;
    session.announced_fingerprint = hello.fp;

    if (!draw_local_keys(random_, session)) {
        return fail_handshake(session, "random_source_failed");
    }
    compute_transcript(session.peer_nonce, session.local_nonce, session.peer_public_key, identity_->public_key,
                       session.peer_ephemeral_public, session.local_ephemeral_public, session.transcript);

    if (!send_auth_response(session)) {
        // The signing key could not be had now; a later hello may still succeed.
        session.wipe_handshake_material();
        return;
    }
    session.state = SessionState::response_sent;
    log_handshake(session, "] auth_response_sent candidate=" + session.pending_name);
}

bool SessionManager::send_auth_response(Session& session) {
    WipedArray<64> signature;
    if (!sign(kRoleResponder, session, signature.bytes)) return false;
    auto response = own_handshake_fields<AuthResponse>(*identity_, session, local_.name);
    response.sig = hex_of(signature.bytes);
    if (!queue_frame(session, FrameType::auth_response, 0, build_auth_response(response)))
        mark_for_close(session, "send_buffer_full");
    return true;
}

void SessionManager::on_auth_response(Session& session, const std::string& payload) {
    if (!identity_ready()) return fail_handshake(session, "identity_unavailable");
    AuthResponse response;
    if (!parse_auth_response(payload, response)) return fail_handshake(session, "resp_decode_failed");
    if (!hex_decode(response.pk, session.peer_public_key.data(), session.peer_public_key.size()) ||
        !hex_decode(response.nonce, session.peer_nonce.data(), session.peer_nonce.size()) ||
        !hex_decode(response.epk, session.peer_ephemeral_public.data(), session.peer_ephemeral_public.size())) {
        return fail_handshake(session, "resp_pubkey_decode_failed");
    }
    std::array<uint8_t, 64> signature{};
    if (!hex_decode(response.sig, signature.data(), signature.size())) {
        return fail_handshake(session, "resp_sig_decode_failed");
    }
    const std::string fingerprint = expected_fingerprint(session.peer_public_key);
    if (!response.fp.empty() && response.fp != fingerprint) {
        return fail_handshake(session, "resp_fingerprint_mismatch");
    }
    session.pending_node_id = node_id_from_public_key(session.peer_public_key);
    session.pending_name = clean_display_name(response.name);
    session.caps = response.caps;
    session.announced_fingerprint = response.fp;

    compute_transcript(session.local_nonce, session.peer_nonce, identity_->public_key, session.peer_public_key,
                       session.local_ephemeral_public, session.peer_ephemeral_public, session.transcript);
    if (!verify_auth_resp(signature, session.peer_public_key, session.transcript)) {
        fail_handshake(session, "resp_sig_verify_failed");
        return report_auth_failed("responder signature verification failed");
    }
    // The session is keyed by the node id the peer announced, and announces
    // carry no proof: a verified key of another node must not take that place.
    if (session.pending_node_id != session.key) {
        fail_handshake(session, "node_id_mismatch");
        return report_auth_failed("responder identity does not match the announced node id");
    }
    if (refused(session, fingerprint)) return;
    if (!send_auth_complete(session)) {
        fail_handshake(session, "sign_auth_complete_failed");
        return report_auth_failed("failed to sign auth complete");
    }
    log_handshake(session, "] auth_complete_sent");

    // The auth_complete queued above still leaves when this fails.
    if (!open_channel(session, true, "x25519_zero_shared_secret")) return;
    report_established(session);
}

bool SessionManager::open_channel(Session& session, bool initiator, const char* zero_secret_reason) {
    WipedArray<32> shared;
    if (!x25519_shared_nonzero(shared.bytes, session.local_ephemeral_secret, session.peer_ephemeral_public)) {
        fail_handshake(session, zero_secret_reason);
        report_auth_failed("X25519 shared secret is zero (non-contributory peer)");
        return false;
    }
    {
        WipedArray<64> keys;
        derive_session_keys(shared.bytes, session.transcript, initiator, keys.bytes);
        session.channel.init(keys.bytes);
    }
    log_handshake(session, "] secure_channel_init=ok");

    session.node_id = session.pending_node_id;
    session.peer_name = session.pending_name;
    session.verified_fingerprint = expected_fingerprint(session.peer_public_key);
    session.public_key_hex = hex_of(session.peer_public_key);
    session.wipe_handshake_material();
    session.state = SessionState::established;
    reschedule(session);
    log_handshake(session,
                  "] established verified_fp=" + session.verified_fingerprint.substr(0, kLoggedFingerprintChars));
    return true;
}

bool SessionManager::send_auth_complete(Session& session) {
    WipedArray<64> signature;
    if (!sign(kRoleInitiator, session, signature.bytes)) return false;
    if (!queue_frame(session, FrameType::auth_complete, 0, build_auth_complete(hex_of(signature.bytes))))
        mark_for_close(session, "send_buffer_full");
    return true;
}

void SessionManager::on_auth_complete(Session& session, uint64_t& key, const std::string& payload) {
    std::string sig_text;
    if (!parse_auth_complete(payload, sig_text)) return fail_handshake(session, "complete_decode_failed");
    std::array<uint8_t, 64> signature{};
    if (!hex_decode(sig_text, signature.data(), signature.size())) {
        return fail_handshake(session, "complete_sig_decode_failed");
    }
    if (!verify_auth_init(signature, session.peer_public_key, session.transcript)) {
        fail_handshake(session, "complete_sig_verify_failed");
        return report_auth_failed("initiator signature verification failed");
    }
    log_handshake(session, "] auth_complete_received verify=ok");
    if (!open_channel(session, false, "complete_x25519_zero")) return;

    // Re-key at once: frames that came in the same read as auth_complete are
    // routed next, and they must find the session under the verified id.
    rekey_inbound(key);
}

void SessionManager::rekey_inbound(uint64_t& key) {
    const Session& session = sessions_.at(key);
    const SessionRef self{key, session.serial};
    const uint64_t node_id = session.node_id;

    bool duplicate = false;
    for (const auto& [other_key, other] : sessions_) {
        if (other_key != key && (other_key == node_id || other.node_id == node_id)) duplicate = true;
    }
    if (duplicate) {
        resolve_duplicates(node_id);
        if (find_live(self) == nullptr) return;  // this connection lost the tie
    }
    // A callback run by the resolution may have started a new connection
    // under the key; a re-key must never replace a session silently.
    for (int attempt = 0; sessions_.count(node_id) != 0; ++attempt) {
        close_duplicate(attempt < 2 ? node_id : key);
        if (find_live(self) == nullptr) return;
    }

    auto node = sessions_.extract(key);
    node.key() = node_id;
    node.mapped().key = node_id;
    node.mapped().temporary_key = false;
    sessions_.insert(std::move(node));
    const uint64_t old_key = key;
    key = node_id;

    Session& moved = sessions_.at(key);
    // The watch lists name it by its key: list it again under the new one
    // (the entries under the old key are skipped from now on).
    if (moved.watch_slot < watched_refs_.size()) watched_refs_[moved.watch_slot].key = key;
    if (moved.in_outbox) outbox_.push_back({key, moved.serial});
    moved.deadline = HUGE_VAL;
    reschedule(moved);
    log_session(moved, "rekey old=0x" + hex_u64(old_key) + " new=0x" + hex_u64(node_id));
    report_established(moved);
}

void SessionManager::resolve_duplicates(uint64_t node_id) {
    // Every session of that peer, and whatever holds its key: after this at
    // most one of them is left, so the re-key never overwrites a session.
    std::vector<uint64_t> collected;
    for (const auto& [key, session] : sessions_) {
        if (session.node_id == node_id || key == node_id) collected.push_back(key);
    }
    if (collected.size() < 2) return;

    // Both peers apply the same rule and keep the connection that the peer
    // with the smaller node id opened.
    const bool initiator_wins = local_.node_id < node_id;
    const char* rule = initiator_wins ? "initiator_wins" : "responder_wins";
    std::vector<uint64_t> dropped;
    for (uint64_t key : collected) {
        if ((key != node_id) == initiator_wins) dropped.push_back(key);
    }
    for (uint64_t drop : dropped) {
        auto it = sessions_.find(drop);
        if (it == sessions_.end()) continue;
        uint64_t keep = 0;
        for (uint64_t key : collected) {
            if (key != drop) {
                keep = key;
                break;
            }
        }
        log_session(it->second, "duplicate_resolved keep=0x" + hex_u64(keep) + " drop=0x" + hex_u64(drop) + " reason=" +
                                    rule + " victim_state=" + std::to_string(static_cast<int32_t>(it->second.state)));
        close_duplicate(drop);
    }
}

void SessionManager::close_duplicate(uint64_t key) {
    auto it = sessions_.find(key);
    if (it == sessions_.end()) return;
    const SessionRef ref{key, it->second.serial};
    if (it->second.state == SessionState::established) hand_over(it->second);
    if (find_live(ref) != nullptr) close_session(key, "duplicate_resolved");
}

// The loser of a duplicate pair may already hold what the peer wrote into it
// before it learnt of the tie: frames that came in the same read as its last
// handshake step, or that its socket holds now. They are handled under the
// peer's verified id before it closes (the loser speaks for the peer while the
// kept connection is still in its handshake), and what answering them queued
// leaves with one last send, so no chat message, acknowledgement or typing
// notice goes down with the connection. Transfer frames are not handled: a
// transfer cannot go on over a connection that is closing, and its sender
// fails it when it sees the close.
void SessionManager::hand_over(Session& loser) {
    const SessionRef ref{loser.key, loser.serial};
    loser.state = SessionState::handing_over;
    if (extract_frames(ref.key)) receive_from(ref);
    // A write error changes nothing: the session closes right after.
    if (Session* session = find_live(ref)) static_cast<void>(send_queued(*session));
}

}  // namespace kelvane::plugin::murmel
