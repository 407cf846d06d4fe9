/*
 * Runs both sides of the authenticated handshake on a session's HandshakeSecrets. The dialling
 * side sends a hello (send_hello), checks the response (on_auth_response), queues auth_complete
 * and opens its channel. The accepting side keeps arriving hellos by session ref (hello_arrived)
 * and answers them in a batch (process_hellos, on_auth_hello); it opens its channel when
 * auth_complete verifies (on_auth_complete). Each step decodes the peer's key, nonce and ephemeral
 * key, checks the announced fingerprint and the owner's refusals, builds the transcript, and signs
 * or verifies it. Every failure goes through fail, which logs, wipes the secrets and moves the
 * session to auth_failed.
 */
#include "murmel/transport/session/session_handshake.h"

#include <array>
#include <string>
#include <utility>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/handshake_crypto.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/peer_names.h"

namespace kelvane::plugin::murmel {
namespace {

// The verified fingerprint is cut to this many characters in the established log line.
constexpr size_t kLoggedFingerprintChars = 16;

// The raw fingerprint bytes are wiped once formatted, so only the text survives.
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
Record own_handshake_fields(const ChatIdentity& identity, const HandshakeSecrets& secrets,
                            const std::string& username) {
    // Hello and response carry the same description of this side, so the two sides build identical
    // records.
    Record record;
    record.v = 1;
    record.name = username;
    record.pk = identity.public_key_hex();
    record.nonce = hex_of(secrets.local_nonce);
    record.epk = hex_of(secrets.local_ephemeral_public);
    record.caps = kProtocolCaps;
    record.fp = identity.full_fingerprint();
    return record;
}

// Fresh nonce and ephemeral key pair for this side of one handshake.
bool draw_local_keys(const RandomSource& random, HandshakeSecrets& secrets) {
    // The ephemeral key pair is made only if the nonce was drawn; either failure returns false.
    return random_bytes(random, secrets.local_nonce.data(), secrets.local_nonce.size()) &&
           make_ephemeral_key_pair(random, secrets.local_ephemeral_secret, secrets.local_ephemeral_public);
}

// Wipes a local secret block when the step that needed it ends, whichever way.
template <size_t N>
struct WipedArray {
    std::array<uint8_t, N> bytes{};
    // A destructor wipes the bytes on every return path, including an early return from a failed
    // signature.
    ~WipedArray() { secure_wipe(bytes.data(), bytes.size()); }
};

}  // namespace

SessionHandshake::SessionHandshake(const SessionShared& shared, SessionTable& table, SessionTransitions& transitions,
                                   SessionSender& sender, RandomSource random)
    : shared_(shared), table_(table), transitions_(transitions), sender_(sender), random_(std::move(random)) {
    table_.add_index(*this);
}

// The secrets are wiped even when handshake_failed refuses the state change, for example on a
// session already marked to close.
void SessionHandshake::fail(Session& session, const char* reason) {
    shared_.log_handshake(session, std::string("] auth_failed reason=") + reason);
    session.handshake({}).wipe();
    transitions_.handshake_failed(session);
}

// Handshake frames go on stream 0. A full send queue marks the session to close with
// send_buffer_full, so callers only need to stop.
bool SessionHandshake::queue_step(Session& session, uint8_t type, const std::string& payload) {
    if (sender_.queue_frame(session, type, 0, payload)) return true;
    transitions_.mark_for_close(session, "send_buffer_full");
    return false;
}

bool SessionHandshake::refused(Session& session, const std::string& fingerprint) {
    // Without a refusals source, no peer is refused.
    if (refusals_ == nullptr) return false;
    const std::string reason = refusals_->refusal_of(fingerprint);
    if (reason.empty()) return false;
    shared_.log_handshake(session, "] peer_refused reason=" + reason);
    fail(session, "peer_refused");
    return true;
}

void SessionHandshake::report_auth_failed(const Session& session, const char* sentence) const {
    shared_.events.add(SessionAuthFailed{sentence, session.serial(), SessionShared::address(session)});
}

// Fails without an identity or a signer. The role string separates the responder's and initiator's
// signatures over the same transcript.
bool SessionHandshake::sign(std::string_view role, const Session& session, std::span<uint8_t, 64> signature) const {
    return identity_ready() && signer_ != nullptr &&
           signer_->sign_handshake(role, session.handshake().transcript, signature);
}

void SessionHandshake::send_hello(Session& session, uint16_t listen_port) {
    // Without an identity nothing is sent; the handshake deadline ends it.
    if (!identity_ready()) return;
    if (!draw_local_keys(random_, session.handshake({}))) {
        fail(session, "random_source_failed");
        return;
    }
    auto hello = own_handshake_fields<AuthHello>(*identity_, session.handshake(), shared_.local.name);
    hello.tcp_port = listen_port;
    // The result is ignored because queue_step has already marked the session to close when it
    // fails.
    static_cast<void>(queue_step(session, FrameType::auth_hello, build_auth_hello(hello)));
}

void SessionHandshake::hello_arrived(Session& session, const std::string& payload) {
    std::string& pending = session.handshake({}).pending_hello;
    // Only the first hello in a batch queues a ref; a later one just replaces the payload. For
    // example, two hellos read before process_hellos give one answer, to the second.
    if (pending.empty()) hellos_.push_back(session.ref());
    pending = payload;
}

void SessionHandshake::process_hellos() {
    // The hellos are this call's own from here: one that comes meanwhile
    // waits for the next call.
    const std::vector<SessionRef> answering = std::exchange(hellos_, {});
    for (const SessionRef& ref : answering) {
        // find_live drops sessions that have closed or been replaced under the same key since the
        // ref was taken. A session that has already been rekeyed no longer takes hellos.
        Session* session = table_.find_live(ref);
        if (session == nullptr || !session->temporary_key() || session->handshake().pending_hello.empty()) continue;
        shared_.log_session(*session, "auth_hello_received");
        std::string& pending = session->handshake({}).pending_hello;
        const std::string hello = std::move(pending);
        // The moved-from string is cleared so that it is surely empty, letting the next
        // hello_arrived queue the session again.
        pending.clear();
        on_auth_hello(*session, hello);
    }
}

void SessionHandshake::on_auth_hello(Session& session, const std::string& payload) {
    AuthHello hello;
    if (!parse_auth_hello(payload, hello)) return fail(session, "decode_failed");
    if (!identity_ready()) return fail(session, "identity_unavailable");
    HandshakeSecrets& secrets = session.handshake({});
    if (!hex_decode(hello.pk, secrets.peer_public_key.data(), secrets.peer_public_key.size()) ||
        !hex_decode(hello.nonce, secrets.peer_nonce.data(), secrets.peer_nonce.size()) ||
        !hex_decode(hello.epk, secrets.peer_ephemeral_public.data(), secrets.peer_ephemeral_public.size())) {
        return fail(session, "pubkey_hex_decode_failed");
    }
    const std::string fingerprint = expected_fingerprint(secrets.peer_public_key);
    // An announced fingerprint is optional, but when one is given it must match the key's
    // fingerprint.
    if (!hello.fp.empty() && hello.fp != fingerprint) return fail(session, "fingerprint_hex_decode_failed");

    // The refusal is checked before the node id is derived or anything about the peer is recorded.
    if (refused(session, fingerprint)) return;

    const uint64_t peer_node_id = node_id_from_public_key(secrets.peer_public_key);
    if (shared_.is_reserved_node_id(peer_node_id)) {
        // Its permanent key would fall among the temporary keys.
        fail(session, "reserved_node_id");
        return report_auth_failed(session, "peer node id falls in the reserved range");
    }
    // The node id and name wait in the secrets until the channel opens; only caps, port and the
    // announced fingerprint become peer facts now.
    secrets.pending_node_id = peer_node_id;
    secrets.pending_name = clean_display_name(hello.name);
    PeerFacts& peer = session.peer({});
    peer.caps = hello.caps;
    peer.port = hello.tcp_port;
    peer.announced_fingerprint = hello.fp;

    // The responder draws its own nonce and ephemeral key only after the hello has passed every
    // check.
    if (!draw_local_keys(random_, secrets)) {
        return fail(session, "random_source_failed");
    }
    // Both sides pass the initiator's values first, so the initiator's call in on_auth_response
    // builds the same transcript.
    compute_transcript(secrets.peer_nonce, secrets.local_nonce, secrets.peer_public_key, identity_->public_key,
                       secrets.peer_ephemeral_public, secrets.local_ephemeral_public, secrets.transcript);

    const std::optional<std::string> response = signed_response(session);
    if (!response) {
        // The signing key could not be had now; a later hello may still succeed.
        secrets.wipe();
        return;
    }
    // The state moves to response_sent only after the response is queued.
    if (!queue_step(session, FrameType::auth_response, *response) || !transitions_.hello_answered(session)) return;
    shared_.log_handshake(session, "] auth_response_sent candidate=" + secrets.pending_name);
}

std::optional<std::string> SessionHandshake::signed_response(const Session& session) const {
    WipedArray<64> signature;
    if (!sign(kRoleResponder, session, signature.bytes)) return std::nullopt;
    auto response = own_handshake_fields<AuthResponse>(*identity_, session.handshake(), shared_.local.name);
    response.sig = hex_of(signature.bytes);
    return build_auth_response(response);
}

void SessionHandshake::on_auth_response(Session& session, const std::string& payload) {
    if (!identity_ready()) return fail(session, "identity_unavailable");
    AuthResponse response;
    if (!parse_auth_response(payload, response)) return fail(session, "resp_decode_failed");
    HandshakeSecrets& secrets = session.handshake({});
    if (!hex_decode(response.pk, secrets.peer_public_key.data(), secrets.peer_public_key.size()) ||
        !hex_decode(response.nonce, secrets.peer_nonce.data(), secrets.peer_nonce.size()) ||
        !hex_decode(response.epk, secrets.peer_ephemeral_public.data(), secrets.peer_ephemeral_public.size())) {
        return fail(session, "resp_pubkey_decode_failed");
    }
    std::array<uint8_t, 64> signature{};
    if (!hex_decode(response.sig, signature.data(), signature.size())) {
        return fail(session, "resp_sig_decode_failed");
    }
    const std::string fingerprint = expected_fingerprint(secrets.peer_public_key);
    if (!response.fp.empty() && response.fp != fingerprint) {
        return fail(session, "resp_fingerprint_mismatch");
    }
    // This node id is compared with the session's key below, once the signature has verified.
    secrets.pending_node_id = node_id_from_public_key(secrets.peer_public_key);
    secrets.pending_name = clean_display_name(response.name);
    PeerFacts& peer = session.peer({});
    peer.caps = response.caps;
    peer.announced_fingerprint = response.fp;

    compute_transcript(secrets.local_nonce, secrets.peer_nonce, identity_->public_key, secrets.peer_public_key,
                       secrets.local_ephemeral_public, secrets.peer_ephemeral_public, secrets.transcript);
    // The responder's signature must cover this side's own nonce and ephemeral key, so a replayed
    // response fails here.
    if (!verify_auth_resp(signature, secrets.peer_public_key, secrets.transcript)) {
        fail(session, "resp_sig_verify_failed");
        return report_auth_failed(session, "responder signature verification failed");
    }
    // The session is keyed by the node id the peer announced, and announces
    // carry no proof: a verified key of another node must not take that place.
    if (secrets.pending_node_id != session.key()) {
        fail(session, "node_id_mismatch");
        return report_auth_failed(session, "responder identity does not match the announced node id");
    }
    // Refusal is checked only after the peer has proved it holds the key.
    if (refused(session, fingerprint)) return;
    const std::optional<std::string> complete = signed_complete(session);
    if (!complete) {
        fail(session, "sign_auth_complete_failed");
        return report_auth_failed(session, "failed to sign auth complete");
    }
    if (!queue_step(session, FrameType::auth_complete, *complete)) return;
    shared_.log_handshake(session, "] auth_complete_sent");

    // The auth_complete queued above still leaves when this fails.
    if (!open_channel(session, true, "x25519_zero_shared_secret")) return;
    // Only the initiator reports here; the responder's caller reports when on_auth_complete
    // returns true.
    shared_.report_established(session);
}

// Derives the channel keys from the X25519 secret and the transcript, and `initiator` selects
// which half is the send key. The peer facts are filled from the pending values before the secrets
// are wiped. The wipe happens before the state change, so nothing of the handshake remains even if
// the change is refused.
bool SessionHandshake::open_channel(Session& session, bool initiator, const char* zero_secret_reason) {
    HandshakeSecrets& secrets = session.handshake({});
    WipedArray<32> shared;
    if (!x25519_shared_nonzero(shared.bytes, secrets.local_ephemeral_secret, secrets.peer_ephemeral_public)) {
        fail(session, zero_secret_reason);
        report_auth_failed(session, "X25519 shared secret is zero (non-contributory peer)");
        return false;
    }
    WipedArray<64> keys;
    derive_session_keys(shared.bytes, secrets.transcript, initiator, keys.bytes);
    shared_.log_handshake(session, "] secure_channel_init=ok");

    PeerFacts& peer = session.peer({});
    peer.node_id = secrets.pending_node_id;
    peer.name = secrets.pending_name;
    // The verified fingerprint is recomputed from the key, whatever the peer announced.
    peer.verified_fingerprint = expected_fingerprint(secrets.peer_public_key);
    peer.public_key_hex = hex_of(secrets.peer_public_key);
    secrets.wipe();
    if (!transitions_.open_channel(session, keys.bytes)) return false;
    shared_.log_handshake(session,
                          "] established verified_fp=" + peer.verified_fingerprint.substr(0, kLoggedFingerprintChars));
    return true;
}

std::optional<std::string> SessionHandshake::signed_complete(const Session& session) const {
    WipedArray<64> signature;
    if (!sign(kRoleInitiator, session, signature.bytes)) return std::nullopt;
    return build_auth_complete(hex_of(signature.bytes));
}

// Verifies against the transcript stored when the hello was answered. A true result tells the
// caller to report the session established.
bool SessionHandshake::on_auth_complete(Session& session, const std::string& payload) {
    std::string sig_text;
    if (!parse_auth_complete(payload, sig_text)) {
        fail(session, "complete_decode_failed");
        return false;
    }
    std::array<uint8_t, 64> signature{};
    if (!hex_decode(sig_text, signature.data(), signature.size())) {
        fail(session, "complete_sig_decode_failed");
        return false;
    }
    if (!verify_auth_init(signature, session.handshake().peer_public_key, session.handshake().transcript)) {
        fail(session, "complete_sig_verify_failed");
        report_auth_failed(session, "initiator signature verification failed");
        return false;
    }
    shared_.log_handshake(session, "] auth_complete_received verify=ok");
    return open_channel(session, false, "complete_x25519_zero");
}

}  // namespace kelvane::plugin::murmel
