/*
 * Derives ChatIdentity's fingerprint and node id from its public key and formats them as text. It
 * also signs handshake transcripts from an Ed25519 seed by rebuilding the key pair for each call.
 * The three formatters return empty text until `available` is nonzero, and set_public_key never
 * changes `available`.
 */
#include "murmel/protocol/identity.h"

#include <cstring>

#include "murmel/protocol/crypto.h"

namespace kelvane::plugin::murmel {

// All derived values are cleared first, then recomputed in dependency order: the fingerprint from
// the copied key, then the node id from the fingerprint.
void ChatIdentity::set_public_key(std::span<const uint8_t, 32> key) {
    public_key.fill(0);
    fingerprint.fill(0);
    node_id = 0;
    std::memcpy(public_key.data(), key.data(), public_key.size());
    fingerprint_bytes(public_key, fingerprint);
    node_id = node_id_from_fingerprint(fingerprint);
}

std::string ChatIdentity::short_fingerprint() const {
    return available != 0 ? format_short_fingerprint(fingerprint) : std::string();
}

std::string ChatIdentity::full_fingerprint() const {
    return available != 0 ? format_fingerprint(fingerprint) : std::string();
}

std::string ChatIdentity::public_key_hex() const {
    return available != 0 ? hex_encode(public_key.data(), public_key.size()) : std::string();
}

void sign_handshake_with_seed(std::span<const uint8_t, 32> seed, std::string_view role,
                              std::span<const uint8_t, 64> transcript, std::span<uint8_t, 64> signature) {
    std::array<uint8_t, 32> public_key{};
    std::array<uint8_t, 64> secret_key{};
    ed25519_key_pair_from_seed(seed, public_key, secret_key);
    // Only the exact text "resp" signs as responder. "init", an empty role or a misspelled one all
    // sign as initiator.
    if (role == kRoleResponder) {
        sign_auth_resp(signature, secret_key, transcript);
    } else {
        sign_auth_init(signature, secret_key, transcript);
    }
    // Only the 64-byte secret key is wiped here; the public key array holds nothing secret.
    secure_wipe(secret_key.data(), secret_key.size());
}

}  // namespace kelvane::plugin::murmel
