#pragma once
// Thin wrappers over the primitives murmel uses (Ed25519, SHA-512, wiping),
// and hexadecimal and fingerprint texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::plugin::murmel {

// Zeroes memory in a way the compiler may not remove.
void secure_wipe(void* data, size_t size);

std::string hex_encode(const uint8_t* data, size_t size);
// True only for exactly 2*size characters of 0-9, a-f, A-F. Bytes are written
// as they are decoded, so `out` may be partly written on failure.
[[nodiscard]] bool hex_decode(std::string_view text, uint8_t* out, size_t size);

std::string format_colon_hex(const uint8_t* data, size_t size);
std::string format_fingerprint(std::span<const uint8_t, 32> fingerprint);        // 95 characters
std::string format_short_fingerprint(std::span<const uint8_t, 32> fingerprint);  // 23 characters

void sha512(std::span<uint8_t, 64> out, const uint8_t* data, size_t size);
// First 32 bytes of SHA-512 over the public key.
void fingerprint_bytes(std::span<const uint8_t, 32> public_key, std::span<uint8_t, 32> out);
// First 8 fingerprint bytes big-endian; 0 becomes 1, which is never drawn.
uint64_t node_id_from_fingerprint(std::span<const uint8_t, 32> fingerprint);
uint64_t node_id_from_public_key(std::span<const uint8_t, 32> public_key);
// The node id of a fingerprint text, short or full form (its first eight
// bytes carry the id); none when the text does not start with eight bytes of
// colon-separated hex.
[[nodiscard]] std::optional<uint64_t> node_id_from_fingerprint_text(std::string_view text);

// Leaves the caller's seed as it was.
void ed25519_key_pair_from_seed(std::span<const uint8_t, 32> seed, std::span<uint8_t, 32> public_key,
                                std::span<uint8_t, 64> secret_key);
void ed25519_sign(std::span<uint8_t, 64> signature, std::span<const uint8_t, 64> secret_key, const uint8_t* message,
                  size_t size);
[[nodiscard]] bool ed25519_verify(std::span<const uint8_t, 64> signature, std::span<const uint8_t, 32> public_key,
                                  const uint8_t* message, size_t size);

// Handshake signatures over a 64-byte transcript hash, one label per role.
void sign_auth_init(std::span<uint8_t, 64> signature, std::span<const uint8_t, 64> secret_key,
                    std::span<const uint8_t, 64> transcript);
void sign_auth_resp(std::span<uint8_t, 64> signature, std::span<const uint8_t, 64> secret_key,
                    std::span<const uint8_t, 64> transcript);
[[nodiscard]] bool verify_auth_init(std::span<const uint8_t, 64> signature, std::span<const uint8_t, 32> public_key,
                                    std::span<const uint8_t, 64> transcript);
[[nodiscard]] bool verify_auth_resp(std::span<const uint8_t, 64> signature, std::span<const uint8_t, 32> public_key,
                                    std::span<const uint8_t, 64> transcript);

}  // namespace kelvane::plugin::murmel
