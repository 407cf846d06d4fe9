#pragma once
// What the session manager asks its owner before a peer's handshake goes on:
// whether the owner refuses the key of a fingerprint. A plain question with
// an answer, asked of the trust decisions the owner keeps; the manager holds
// nothing of them.

#include <string>

namespace kelvane::plugin::murmel {

class PeerRefusals {
public:
    // Asked with the fingerprint of the key a peer's hello or response names,
    // before the session is answered or established: a reason that is not
    // empty ("blocked") ends the handshake there, so a peer the owner refused
    // never gets a session, only a failed handshake (and with it a growing
    // wait before it tries again).
    virtual std::string refusal_of(const std::string& fingerprint) const = 0;

protected:
    ~PeerRefusals() = default;
};

}  // namespace kelvane::plugin::murmel
