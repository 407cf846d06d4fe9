#pragma once
// What the session manager needs to sign its side of a handshake: the device
// identity's signature over a transcript hash. The manager holds a signer, not
// the host, so it can be driven without one.

#include <cstdint>
#include <span>
#include <string_view>

#include "murmel/protocol/identity.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::murmel {

class HandshakeSigner {
public:
    virtual ~HandshakeSigner() = default;
    // Role "resp" signs as responder, anything else as initiator. False, with
    // the signature untouched, when no signature could be made.
    virtual bool sign_handshake(std::string_view role, std::span<const uint8_t, 64> transcript,
                                std::span<uint8_t, 64> signature) const = 0;
};

// Signs as the device identity, whose seed is read from the host vault again
// for every signature.
class IdentitySigner final : public HandshakeSigner {
public:
    IdentitySigner(const ChatIdentity& identity, HostApi host) : identity_(identity), host_(host) {}

    bool sign_handshake(std::string_view role, std::span<const uint8_t, 64> transcript,
                        std::span<uint8_t, 64> signature) const override {
        return identity_.sign_handshake(host_, role, transcript, signature);
    }

private:
    const ChatIdentity& identity_;
    HostApi host_;
};

}  // namespace kelvane::plugin::murmel
