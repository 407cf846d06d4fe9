#pragma once
// What the session manager needs to sign its side of a handshake: the device
// identity's signature over a transcript hash. The manager holds a signer, not
// the place the seed is kept, so it can be driven without one.

#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane::plugin::murmel {

class HandshakeSigner {
public:
    virtual ~HandshakeSigner() = default;
    // Role "resp" signs as responder, anything else as initiator. False, with
    // the signature untouched, when no signature could be made.
    [[nodiscard]] virtual bool sign_handshake(std::string_view role, std::span<const uint8_t, 64> transcript,
                                              std::span<uint8_t, 64> signature) const = 0;
};

}  // namespace kelvane::plugin::murmel
