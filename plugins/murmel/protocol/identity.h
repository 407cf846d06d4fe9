#pragma once
// The device identity's public values: an Ed25519 public key, its fingerprint
// and the node id it gives. Where the seed is kept, and how it is read for a
// signature, is the owner's business (murmel keeps it in the host vault).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::plugin::murmel {

// Role texts of a handshake signature.
inline constexpr std::string_view kRoleInitiator = "init";
inline constexpr std::string_view kRoleResponder = "resp";

class ChatIdentity {
public:
    std::array<uint8_t, 32> public_key{};
    std::array<uint8_t, 32> fingerprint{};
    uint64_t node_id = 0;
    uint8_t available = 0;

    std::string short_fingerprint() const;  // empty unless available
    std::string full_fingerprint() const;   // empty unless available
    std::string public_key_hex() const;     // empty unless available

    // Sets the key and what follows from it; `available` is left as it is.
    void set_public_key(std::span<const uint8_t, 32> key);
};

// Signs a handshake transcript with the key pair of `seed`: role "resp" as
// responder, anything else as initiator. The secret key is wiped afterwards.
void sign_handshake_with_seed(std::span<const uint8_t, 32> seed, std::string_view role,
                              std::span<const uint8_t, 64> transcript, std::span<uint8_t, 64> signature);

}  // namespace kelvane::plugin::murmel
