/*
 * Computes each step of the session handshake by hand. ScriptedKeys derives a signing key pair
 * from the seed and draws a fresh random nonce and ephemeral key. After the exchange, it turns the
 * ephemeral shared secret and the transcript into channel keys for sealing frames. The initiator's
 * order is hello, take_response (which fixes the transcript and checks the responder's signature),
 * establish(true), complete. The responder's order is take_hello, response (which computes the
 * transcript and signs it), establish(false), take_complete. Each role passes the initiator's
 * values and the responder's values to compute_transcript in the same positions, so both sides
 * arrive at the same transcript.
 */
#include "murmel/transport/support/scripted_handshake.h"

#include <gtest/gtest.h>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/handshake_crypto.h"
#include "murmel/protocol/random.h"

namespace murmel_testkit {

namespace murmel = kelvane::plugin::murmel;

// The signing key pair follows from the seed, so the same seed gives the same node id and
// fingerprint every run, while the nonce and ephemeral key differ per object; a failed random draw
// fails the test but construction goes on.
ScriptedKeys::ScriptedKeys(const std::array<uint8_t, 32>& seed) {
    murmel::ed25519_key_pair_from_seed(seed, public_key, secret_key);
    EXPECT_TRUE(murmel::random_bytes(nonce.data(), nonce.size()));
    EXPECT_TRUE(murmel::random_bytes(ephemeral_secret.data(), ephemeral_secret.size()));
    murmel::x25519_public_key(ephemeral_secret, ephemeral_public);
}

uint64_t ScriptedKeys::node_id() const {
    return murmel::node_id_from_public_key(public_key);
}

std::string ScriptedKeys::fingerprint() const {
    std::array<uint8_t, 32> fp{};
    murmel::fingerprint_bytes(public_key, fp);
    return murmel::format_fingerprint(fp);
}

std::string ScriptedKeys::public_key_hex() const {
    return murmel::hex_encode(public_key.data(), public_key.size());
}

bool ScriptedKeys::establish(bool initiator) {
    std::array<uint8_t, 32> shared{};
    // peer_ephemeral and transcript must already be set by the handshake steps; an all-zero shared
    // secret, as a zero ephemeral key gives, returns false before any key is derived and leaves
    // the channel as it was.
    if (!murmel::x25519_shared_nonzero(shared, ephemeral_secret, peer_ephemeral)) return false;
    std::array<uint8_t, 64> keys{};
    // Each side passes its own role here, true for the initiator and false for the responder.
    murmel::derive_session_keys(shared, transcript, initiator, keys);
    channel.init(keys);
    return true;
}

// Encodes the application frame with its stream id and seals it with the channel, which
// establish() must have set up first.
Bytes ScriptedKeys::seal(uint8_t type, const std::string& payload, uint16_t stream_id) {
    auto frame = murmel::encode_frame_with_stream(type, stream_id,
                                                  {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()});
    return murmel::seal_app_frame(channel, frame);
}

namespace {

// The fields hello and response share, from one side's current keys.
template <typename Record>
Record own_fields(const ScriptedKeys& keys, const std::string& name) {
    // Version 1 and the protocol's own caps make a record that passes as is; tests bend a step by
    // changing fields of the returned record before sending it.
    Record record;
    record.v = 1;
    record.name = name;
    record.pk = keys.public_key_hex();
    record.nonce = murmel::hex_encode(keys.nonce.data(), keys.nonce.size());
    record.epk = murmel::hex_encode(keys.ephemeral_public.data(), keys.ephemeral_public.size());
    record.caps = murmel::kProtocolCaps;
    record.fp = keys.fingerprint();
    return record;
}

}  // namespace

AuthHello ScriptedInitiator::hello(const std::string& name, uint16_t tcp_port) const {
    auto hello = own_fields<AuthHello>(*this, name);
    hello.tcp_port = tcp_port;
    return hello;
}

bool ScriptedInitiator::take_response(const std::string& payload) {
    AuthResponse response;
    // False at the first failure: a payload that does not parse, or a field that does not
    // hex-decode to its fixed length (32 bytes, or 64 for the signature).
    if (!murmel::parse_auth_response(payload, response)) return false;
    std::array<uint8_t, 64> signature{};
    if (!murmel::hex_decode(response.pk, peer_public_key.data(), 32) ||
        !murmel::hex_decode(response.nonce, peer_nonce.data(), 32) ||
        !murmel::hex_decode(response.epk, peer_ephemeral.data(), 32) ||
        !murmel::hex_decode(response.sig, signature.data(), 64)) {
        return false;
    }
    // The initiator passes its own nonce, key and ephemeral key first; response() on the responder
    // side passes the peer's first, so the two transcripts match.
    murmel::compute_transcript(nonce, peer_nonce, public_key, peer_public_key, ephemeral_public, peer_ephemeral,
                               transcript);
    return murmel::verify_auth_resp(signature, peer_public_key, transcript);
}

// Meaningful only after take_response, which sets the transcript this signature covers.
std::string ScriptedInitiator::complete() const {
    std::array<uint8_t, 64> signature{};
    murmel::sign_auth_init(signature, secret_key, transcript);
    return murmel::build_auth_complete(murmel::hex_encode(signature.data(), signature.size()));
}

bool ScriptedResponder::take_hello(const std::string& payload) {
    AuthHello hello;
    if (!murmel::parse_auth_hello(payload, hello)) return false;
    return murmel::hex_decode(hello.pk, peer_public_key.data(), 32) &&
           murmel::hex_decode(hello.nonce, peer_nonce.data(), 32) &&
           murmel::hex_decode(hello.epk, peer_ephemeral.data(), 32);
}

// Computes the transcript here, so take_hello must have run first; take_complete later verifies
// the initiator's signature against this same transcript.
AuthResponse ScriptedResponder::response(const std::string& name) {
    murmel::compute_transcript(peer_nonce, nonce, peer_public_key, public_key, peer_ephemeral, ephemeral_public,
                               transcript);
    std::array<uint8_t, 64> signature{};
    murmel::sign_auth_resp(signature, secret_key, transcript);
    auto response = own_fields<AuthResponse>(*this, name);
    response.sig = murmel::hex_encode(signature.data(), signature.size());
    return response;
}

// Parse, decode, then verify, false at the first step that fails.
bool ScriptedResponder::take_complete(const std::string& payload) {
    std::string sig;
    std::array<uint8_t, 64> signature{};
    return murmel::parse_auth_complete(payload, sig) && murmel::hex_decode(sig, signature.data(), 64) &&
           murmel::verify_auth_init(signature, peer_public_key, transcript);
}

}  // namespace murmel_testkit
