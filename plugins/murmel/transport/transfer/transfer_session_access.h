#pragma once
// What a transfer asks of the transport it runs in, and the way its frames
// go out: plain questions and sends, answered by the transport's own parts
// (the sessions, what was delivered, whether an upload's chat message went).
// Nothing here reaches the application; what becomes of a transfer is
// appended to the transport's reports.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelvane::plugin::murmel {

// Whether an upload can be offered to its peer.
enum class OfferReadiness {
    now,    // the session is established and the file's chat message went on it
    later,  // a connection with the peer is in its handshake, or the message has yet to go
    never,  // there is no connection with the peer
};

class TransferSessionAccess {
public:
    // Queue a frame for the peer's established session; false when it takes
    // no more now.
    virtual bool send_raw_frame(uint64_t node, std::span<const uint8_t> frame) = 0;
    virtual bool send_frame(uint64_t node, uint8_t type, uint16_t stream_id, const std::string& payload) = 0;
    // Whether this peer sent the chat message with this id.
    virtual bool has_message_context(uint64_t node, uint64_t message_id) const = 0;
    // Bytes that may still be queued for the peer now: chunks are pumped only
    // into this room, so a file never piles up in memory ahead of chat.
    virtual size_t send_room(uint64_t node) const = 0;
    // The capability bits the peer's handshake announced (0 when unknown).
    virtual uint32_t peer_caps(uint64_t node) const = 0;
    // Whether an upload carried by this chat message can be offered to the peer.
    virtual OfferReadiness offer_readiness(uint64_t node, uint64_t message_id) const = 0;

protected:
    ~TransferSessionAccess() = default;
};

}  // namespace kelvane::plugin::murmel
