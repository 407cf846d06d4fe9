/*
 * Wraps the libsodium primitives: SHA-512, Ed25519 key pairs, signing and verifying, and memory
 * zeroing. Each one calls sodium_ready before using the library. Handshake signatures do not cover
 * the transcript hash directly but SHA-512 of a role label, a NUL byte and that hash, so a
 * signature made for one role does not verify for the other. Fingerprints are the first 32 bytes
 * of SHA-512 over a public key, and node ids are the first 8 of those bytes. The hex helpers
 * encode, decode and colon-format bytes. Keys, seeds and digests held in temporaries are wiped
 * after use.
 */
#include "murmel/protocol/crypto.h"

#include <sodium.h>

#include <array>
#include <cstring>

#include "murmel/protocol/bytes.h"
#include "murmel/protocol/handshake_crypto.h"
#include "murmel/protocol/sodium_once.h"
#include "plugin_support/hex_digit.h"

namespace kelvane::plugin::murmel {

namespace {

// SHA-512 over label, NUL and the transcript hash: what a handshake signature covers.
void labelled_digest(const char* label, size_t label_length, std::span<const uint8_t, 64> transcript,
                     std::span<uint8_t, 64> digest) {
    // Only label_length + 1 + 64 bytes are hashed; the rest of the buffer stays zero.
    std::array<uint8_t, 17 + 1 + 64> message{};
    std::memcpy(message.data(), label, label_length);
    message[label_length] = 0;
    std::memcpy(message.data() + label_length + 1, transcript.data(), transcript.size());
    sha512(digest, message.data(), label_length + 1 + transcript.size());
    secure_wipe(message.data(), message.size());
}

// This one length is used for every label passed to sign_labelled and verify_labelled, so each of
// those labels must have it.
constexpr size_t kSignLabelLength = sizeof(kSignInitLabel) - 1;

void sign_labelled(const char* label, std::span<uint8_t, 64> signature, std::span<const uint8_t, 64> secret_key,
                   std::span<const uint8_t, 64> transcript) {
    std::array<uint8_t, 64> digest{};
    labelled_digest(label, kSignLabelLength, transcript, digest);
    ed25519_sign(signature, secret_key, digest.data(), digest.size());
    secure_wipe(digest.data(), digest.size());
}

bool verify_labelled(const char* label, std::span<const uint8_t, 64> signature, std::span<const uint8_t, 32> public_key,
                     std::span<const uint8_t, 64> transcript) {
    std::array<uint8_t, 64> digest{};
    labelled_digest(label, kSignLabelLength, transcript, digest);
    const bool ok = ed25519_verify(signature, public_key, digest.data(), digest.size());
    secure_wipe(digest.data(), digest.size());
    return ok;
}

}  // namespace

void secure_wipe(void* data, size_t size) {
    // A null pointer or a zero size does nothing.
    if (data != nullptr && size > 0) sodium_memzero(data, size);
}

std::string hex_encode(const uint8_t* data, size_t size) {
    // Each byte becomes two digits, high nibble first: 0x3C gives the digit for 3, then the digit
    // for 12.
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = hex_digit(data[i] >> 4);
        text[2 * i + 1] = hex_digit(data[i]);
    }
    return text;
}

bool hex_decode(std::string_view text, uint8_t* out, size_t size) {
    // The length is checked before any write; a bad pair stops decoding with the earlier bytes
    // already written.
    if (text.size() != size * 2) return false;
    for (size_t i = 0; i < size; ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
    return true;
}

std::string format_colon_hex(const uint8_t* data, size_t size) {
    std::string text;
    // Returning early keeps size * 3 - 1 from underflowing; 2 bytes give 5 characters, and 32 give
    // 95.
    if (size == 0) return text;
    text.reserve(size * 3 - 1);
    for (size_t i = 0; i < size; ++i) {
        if (i > 0) text.push_back(':');
        text.push_back(hex_digit(data[i] >> 4));
        text.push_back(hex_digit(data[i]));
    }
    return text;
}

std::string format_fingerprint(std::span<const uint8_t, 32> fingerprint) {
    return format_colon_hex(fingerprint.data(), fingerprint.size());
}

std::string format_short_fingerprint(std::span<const uint8_t, 32> fingerprint) {
    // Only the first 8 bytes, which hold the node id, give 23 characters.
    return format_colon_hex(fingerprint.data(), 8);
}

void sha512(std::span<uint8_t, 64> out, const uint8_t* data, size_t size) {
    sodium_ready();
    crypto_hash_sha512(out.data(), data, size);
}

void fingerprint_bytes(std::span<const uint8_t, 32> public_key, std::span<uint8_t, 32> out) {
    std::array<uint8_t, 64> digest{};
    sha512(digest, public_key.data(), public_key.size());
    std::memcpy(out.data(), digest.data(), out.size());
    secure_wipe(digest.data(), digest.size());
}

uint64_t node_id_from_fingerprint(std::span<const uint8_t, 32> fingerprint) {
    const uint64_t id = get_u64_be(fingerprint.data());
    // Zero is mapped to 1.
    return id == 0 ? 1 : id;
}

std::optional<uint64_t> node_id_from_fingerprint_text(std::string_view text) {
    std::array<uint8_t, 32> fingerprint{};
    // Pair i starts at offset 3i, and pairs 0 to 6 must be followed by a colon. A 23-character
    // short form therefore passes, and a full form passes because only its prefix is read. The
    // unread bytes stay zero and do not affect the id.
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = i * 3;
        if (text.size() < at + 2 || (i < 7 && (text.size() < at + 3 || text[at + 2] != ':'))) return std::nullopt;
        if (!hex_decode(text.substr(at, 2), &fingerprint[i], 1)) return std::nullopt;
    }
    return node_id_from_fingerprint(fingerprint);
}

uint64_t node_id_from_public_key(std::span<const uint8_t, 32> public_key) {
    std::array<uint8_t, 32> fp{};
    fingerprint_bytes(public_key, fp);
    return node_id_from_fingerprint(fp);
}

void ed25519_key_pair_from_seed(std::span<const uint8_t, 32> seed, std::span<uint8_t, 32> public_key,
                                std::span<uint8_t, 64> secret_key) {
    sodium_ready();
    // Key generation works on a local copy, which is then wiped.
    std::array<uint8_t, 32> copy{};
    std::memcpy(copy.data(), seed.data(), copy.size());
    crypto_sign_ed25519_seed_keypair(public_key.data(), secret_key.data(), copy.data());
    secure_wipe(copy.data(), copy.size());
}

void ed25519_sign(std::span<uint8_t, 64> signature, std::span<const uint8_t, 64> secret_key, const uint8_t* message,
                  size_t size) {
    sodium_ready();
    crypto_sign_ed25519_detached(signature.data(), nullptr, message, size, secret_key.data());
}

bool ed25519_verify(std::span<const uint8_t, 64> signature, std::span<const uint8_t, 32> public_key,
                    const uint8_t* message, size_t size) {
    sodium_ready();
    // libsodium returns 0 only for a valid signature.
    return crypto_sign_ed25519_verify_detached(signature.data(), message, size, public_key.data()) == 0;
}

void sign_auth_init(std::span<uint8_t, 64> signature, std::span<const uint8_t, 64> secret_key,
                    std::span<const uint8_t, 64> transcript) {
    // The signer's role selects the label, and the verifier must use the same one.
    sign_labelled(kSignInitLabel, signature, secret_key, transcript);
}

void sign_auth_resp(std::span<uint8_t, 64> signature, std::span<const uint8_t, 64> secret_key,
                    std::span<const uint8_t, 64> transcript) {
    sign_labelled(kSignRespLabel, signature, secret_key, transcript);
}

bool verify_auth_init(std::span<const uint8_t, 64> signature, std::span<const uint8_t, 32> public_key,
                      std::span<const uint8_t, 64> transcript) {
    return verify_labelled(kSignInitLabel, signature, public_key, transcript);
}

bool verify_auth_resp(std::span<const uint8_t, 64> signature, std::span<const uint8_t, 32> public_key,
                      std::span<const uint8_t, 64> transcript) {
    return verify_labelled(kSignRespLabel, signature, public_key, transcript);
}

}  // namespace kelvane::plugin::murmel
