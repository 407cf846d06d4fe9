#pragma once
// Both roles of the session handshake computed by hand from a seed, so that a
// test can play a peer that bends any step (a wrong version, a zero ephemeral
// key, a forged signature) and afterwards speaks the sealed channel.

#include <array>
#include <cstdint>
#include <string>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/payload_codecs.h"

namespace murmel_testkit {

using kelvane::plugin::murmel::AuthHello;
using kelvane::plugin::murmel::AuthResponse;
using kelvane::plugin::murmel::Bytes;
using kelvane::plugin::murmel::ChannelState;

struct ScriptedKeys {
    explicit ScriptedKeys(const std::array<uint8_t, 32>& seed);

    std::array<uint8_t, 32> public_key{};
    std::array<uint8_t, 64> secret_key{};
    std::array<uint8_t, 32> nonce{};
    std::array<uint8_t, 32> ephemeral_secret{};
    std::array<uint8_t, 32> ephemeral_public{};
    std::array<uint8_t, 32> peer_public_key{};
    std::array<uint8_t, 32> peer_nonce{};
    std::array<uint8_t, 32> peer_ephemeral{};
    std::array<uint8_t, 64> transcript{};
    ChannelState channel;

    uint64_t node_id() const;
    std::string fingerprint() const;
    std::string public_key_hex() const;
    // Derives the channel keys from the ephemeral secrets; false for an
    // all-zero shared secret.
    bool establish(bool initiator);
    // A sealed envelope frame around an application frame.
    Bytes seal(uint8_t type, const std::string& payload, uint16_t stream_id = 0);
};

class ScriptedInitiator : public ScriptedKeys {
public:
    using ScriptedKeys::ScriptedKeys;
    // A valid hello from the current keys; alter it before sending to bend it.
    AuthHello hello(const std::string& name = "mallory", uint16_t tcp_port = 0) const;
    // Takes the responder's answer: false when it does not decode or its
    // signature does not verify against the transcript.
    bool take_response(const std::string& payload);
    // auth_complete with a valid signature over the transcript.
    std::string complete() const;
};

class ScriptedResponder : public ScriptedKeys {
public:
    using ScriptedKeys::ScriptedKeys;
    bool take_hello(const std::string& payload);
    // A valid response (signature over the transcript) from the current keys.
    AuthResponse response(const std::string& name = "mallory");
    bool take_complete(const std::string& payload);
};

}  // namespace murmel_testkit
