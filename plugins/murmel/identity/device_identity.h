#pragma once
// This device's identity as murmel keeps it: an Ed25519 key pair whose seed
// lives only in the host vault. Only the public values stay in memory; the
// seed is read again for every signature and wiped right after.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "murmel/protocol/handshake_signer.h"
#include "murmel/protocol/identity.h"
#include "murmel/protocol/random.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::murmel {

using kelvane::HostApi;

inline constexpr const char* kLogSource = "murmel";
inline constexpr const char* kVaultService = "peer-security";
inline constexpr const char* kVaultSeedKey = "device_seed";

// Results of DeviceIdentity::init.
inline constexpr int kIdentityLoaded = 0;
inline constexpr int kIdentityGenerated = 1;
inline constexpr int kIdentityDisabled = 2;

class DeviceIdentity : public ChatIdentity {
public:
    // An empty source means the operating system's.
    explicit DeviceIdentity(RandomSource random = {});

    // Loads the seed from the vault, or makes and stores one when there is none.
    [[nodiscard]] int init(HostApi host);
    // Why a vault the host offers gave no identity at the last init, in words
    // for the user ("the vault cannot be read (...)"); empty when the identity
    // is available or the host offers no vault at all.
    std::string problem;
    // What the user can do about `problem`, as a sentence; empty with it.
    std::string remedy;
    [[nodiscard]] int generate(HostApi host);
    [[nodiscard]] int load(HostApi host);
    [[nodiscard]] bool read_seed(HostApi host, std::string* out) const;

    // Role "resp" signs as responder, anything else as initiator. False, with
    // the signature untouched, when no signature could be made.
    [[nodiscard]] bool sign_handshake(HostApi host, std::string_view role, std::span<const uint8_t, 64> transcript,
                                      std::span<uint8_t, 64> signature) const;

private:
    RandomSource random_;
};

// Signs as the device identity, whose seed is read from the host vault again
// for every signature.
class IdentitySigner final : public HandshakeSigner {
public:
    IdentitySigner(const DeviceIdentity& identity, HostApi host) : identity_(identity), host_(host) {}

    [[nodiscard]] bool sign_handshake(std::string_view role, std::span<const uint8_t, 64> transcript,
                                      std::span<uint8_t, 64> signature) const override {
        return identity_.sign_handshake(host_, role, transcript, signature);
    }

private:
    const DeviceIdentity& identity_;
    HostApi host_;
};

}  // namespace kelvane::plugin::murmel
