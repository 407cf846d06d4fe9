#pragma once
// The device identity: an Ed25519 key pair whose seed lives only in the host
// vault. Only the public values are kept; the seed is read again for every
// signature and wiped right after.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "murmel/protocol/random.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::murmel {

using kelvane::HostApi;

inline constexpr const char* kLogSource = "murmel";
inline constexpr const char* kVaultService = "peer-security";
inline constexpr const char* kVaultSeedKey = "device_seed";

// Role texts handed to ChatIdentity::sign_handshake.
inline constexpr std::string_view kRoleInitiator = "init";
inline constexpr std::string_view kRoleResponder = "resp";

// Results of ChatIdentity::init.
inline constexpr int kIdentityLoaded = 0;
inline constexpr int kIdentityGenerated = 1;
inline constexpr int kIdentityDisabled = 2;

class ChatIdentity {
public:
    std::array<uint8_t, 32> public_key{};
    std::array<uint8_t, 32> fingerprint{};
    uint64_t node_id = 0;
    uint8_t available = 0;

    // An empty source means the operating system's.
    explicit ChatIdentity(RandomSource random = {});

    int init(HostApi host);
    std::string short_fingerprint() const;  // empty unless available
    std::string full_fingerprint() const;   // empty unless available
    std::string public_key_hex() const;     // empty unless available

    // Role "resp" signs as responder, anything else as initiator. False, with
    // the signature untouched, when no signature could be made.
    bool sign_handshake(HostApi host, std::string_view role, std::span<const uint8_t, 64> transcript,
                        std::span<uint8_t, 64> signature) const;

    int generate(HostApi host);
    int load(HostApi host);
    bool read_seed(HostApi host, std::string* out) const;
    void set_public_key(std::span<const uint8_t, 32> key);

private:
    RandomSource random_;
};

}  // namespace kelvane::plugin::murmel
