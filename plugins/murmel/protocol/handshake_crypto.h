#pragma once
// Cryptographic steps of the session handshake: ephemeral X25519 keys, the
// transcript hash both identities sign, the shared secret and the two
// direction keys.

#include <cstddef>
#include <cstdint>
#include <span>

#include "murmel/protocol/random.h"

namespace kelvane::plugin::murmel {

// Fixed texts every peer must share; each is hashed with one NUL after it.
inline constexpr char kTranscriptLabel[] = "murmel.hs.trans";
inline constexpr char kInitToRespLabel[] = "murmel.key.i2r.1";
inline constexpr char kRespToInitLabel[] = "murmel.key.r2i.1";
inline constexpr char kSignInitLabel[] = "murmel.sig.init.1";
inline constexpr char kSignRespLabel[] = "murmel.sig.resp.1";
static_assert(sizeof(kTranscriptLabel) == 16);
static_assert(sizeof(kInitToRespLabel) == 17 && sizeof(kRespToInitLabel) == 17);
static_assert(sizeof(kSignInitLabel) == 18 && sizeof(kSignRespLabel) == 18);

// Draws a 32-byte secret and derives its public key. False (both wiped) when
// the random source fails.
[[nodiscard]] bool make_ephemeral_key_pair(const RandomSource& random, std::span<uint8_t, 32> secret,
                                           std::span<uint8_t, 32> public_key);
void x25519_public_key(std::span<const uint8_t, 32> secret, std::span<uint8_t, 32> public_key);

void compute_transcript(std::span<const uint8_t, 32> nonce_i, std::span<const uint8_t, 32> nonce_r,
                        std::span<const uint8_t, 32> pk_i, std::span<const uint8_t, 32> pk_r,
                        std::span<const uint8_t, 32> epk_i, std::span<const uint8_t, 32> epk_r,
                        std::span<uint8_t, 64> transcript);

// False, with the output wiped, when the shared secret is all zero.
[[nodiscard]] bool x25519_shared_nonzero(std::span<uint8_t, 32> shared, std::span<const uint8_t, 32> own_secret,
                                         std::span<const uint8_t, 32> peer_public);

// This side's send key then its receive key.
void derive_session_keys(std::span<const uint8_t, 32> shared, std::span<const uint8_t, 64> transcript, bool initiator,
                         std::span<uint8_t, 64> keys);

}  // namespace kelvane::plugin::murmel
