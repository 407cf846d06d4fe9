/*
 * Carries out the handshake's key agreement with libsodium. make_ephemeral_key_pair draws a random
 * X25519 secret and derives its public key from the base point. compute_transcript hashes a fixed
 * label and six 32-byte values into the 64-byte transcript that both sides sign.
 * x25519_shared_nonzero computes the shared secret and refuses an all-zero one, and
 * derive_session_keys turns that secret and the transcript into two keyed BLAKE2b direction keys.
 * The caller supplies the order: both ephemeral keys and nonces first, then the transcript, then
 * the shared secret, then the keys. Buffers that hold key material are wiped before each function
 * returns.
 */
#include "murmel/protocol/handshake_crypto.h"

#include <sodium.h>

#include <array>
#include <cstring>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/sodium_once.h"

namespace kelvane::plugin::murmel {

namespace {

// The label length without its NUL is 17 - 1 = 16. The header's static_assert gives both direction
// labels this length, so one array size serves both.
constexpr size_t kKeyLabelLength = sizeof(kInitToRespLabel) - 1;

// Keyed BLAKE2b-256 of label, NUL and transcript, keyed with the shared secret.
void derive_direction_key(const char* label, std::span<const uint8_t, 32> shared,
                          std::span<const uint8_t, 64> transcript, uint8_t* key_out) {
    // Message layout: 16 label bytes, one zero byte, then the 64 transcript bytes, 81 bytes in
    // all. The label and its position must match on both peers, or their keys differ.
    std::array<uint8_t, kKeyLabelLength + 1 + 64> message{};
    std::memcpy(message.data(), label, kKeyLabelLength);
    message[kKeyLabelLength] = 0;
    std::memcpy(message.data() + kKeyLabelLength + 1, transcript.data(), transcript.size());
    // The shared secret is the BLAKE2b key, not part of the message. The same transcript therefore
    // yields unrelated 32-byte keys under different secrets, and the two labels yield two
    // different keys under one secret.
    crypto_generichash(key_out, 32, message.data(), message.size(), shared.data(), shared.size());
    secure_wipe(message.data(), message.size());
}

}  // namespace

void x25519_public_key(std::span<const uint8_t, 32> secret, std::span<uint8_t, 32> public_key) {
    sodium_ready();
    crypto_scalarmult_curve25519_base(public_key.data(), secret.data());
}

bool make_ephemeral_key_pair(const RandomSource& random, std::span<uint8_t, 32> secret,
                             std::span<uint8_t, 32> public_key) {
    // When the draw fails, the public key output is zeroed before returning false. A public key is
    // derived only after a successful draw.
    if (!random_bytes(random, secret.data(), secret.size())) {
        secure_wipe(public_key.data(), public_key.size());
        return false;
    }
    x25519_public_key(secret, public_key);
    return true;
}

void compute_transcript(std::span<const uint8_t, 32> nonce_i, std::span<const uint8_t, 32> nonce_r,
                        std::span<const uint8_t, 32> pk_i, std::span<const uint8_t, 32> pk_r,
                        std::span<const uint8_t, 32> epk_i, std::span<const uint8_t, 32> epk_r,
                        std::span<uint8_t, 64> transcript) {
    // 16 label bytes including the NUL plus 6 × 32 = 192 value bytes make a 208-byte buffer.
    std::array<uint8_t, sizeof(kTranscriptLabel) + 6 * 32> buffer{};
    std::memcpy(buffer.data(), kTranscriptLabel, sizeof(kTranscriptLabel));  // with its NUL
    uint8_t* at = buffer.data() + sizeof(kTranscriptLabel);
    // The fixed order is initiator before responder for the nonces, the identity keys and the
    // ephemeral keys. Both peers must pass the values in this same order, or their transcripts,
    // signatures and keys will not match.
    for (const auto& part : {nonce_i, nonce_r, pk_i, pk_r, epk_i, epk_r}) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    // The 208 bytes become the 64-byte transcript. The buffer is then wiped, because it still
    // holds the ephemeral public keys and nonces.
    sha512(transcript, buffer.data(), buffer.size());
    secure_wipe(buffer.data(), buffer.size());
}

bool x25519_shared_nonzero(std::span<uint8_t, 32> shared, std::span<const uint8_t, 32> own_secret,
                           std::span<const uint8_t, 32> peer_public) {
    sodium_ready();
    // libsodium itself refuses an all-zero result; the explicit test keeps the
    // rule visible and constant-time whatever the library version does.
    const int rc = crypto_scalarmult_curve25519(shared.data(), own_secret.data(), peer_public.data());
    // A nonzero return code or an all-zero result, such as one from a low-order peer public key,
    // wipes the output and fails. sodium_is_zero returns 1 only when every byte is zero.
    if (rc != 0 || sodium_is_zero(shared.data(), shared.size()) != 0) {
        secure_wipe(shared.data(), shared.size());
        return false;
    }
    return true;
}

// Both peers compute the same i2r and r2i keys. The initiator sends with i2r and receives with
// r2i, and the responder does the reverse, so one side's send key is the other side's receive key.
// Bytes 0 to 31 of the output are the send key and bytes 32 to 63 the receive key.
void derive_session_keys(std::span<const uint8_t, 32> shared, std::span<const uint8_t, 64> transcript, bool initiator,
                         std::span<uint8_t, 64> keys) {
    sodium_ready();
    std::array<uint8_t, 32> i2r{};
    std::array<uint8_t, 32> r2i{};
    derive_direction_key(kInitToRespLabel, shared, transcript, i2r.data());
    derive_direction_key(kRespToInitLabel, shared, transcript, r2i.data());
    const auto& send = initiator ? i2r : r2i;
    const auto& recv = initiator ? r2i : i2r;
    std::memcpy(keys.data(), send.data(), 32);
    std::memcpy(keys.data() + 32, recv.data(), 32);
    secure_wipe(i2r.data(), i2r.size());
    secure_wipe(r2i.data(), r2i.size());
}

}  // namespace kelvane::plugin::murmel
