#pragma once
// The sealed channel of an established session: XChaCha20-Poly1305 with a
// per-direction counter as nonce, and the type-0x40 envelope frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "murmel/protocol/bytes.h"
#include "murmel/protocol/frame.h"

namespace kelvane::plugin::murmel {

inline constexpr size_t kSealTagSize = 16;
// Inner header plus tag: the smallest envelope payload.
inline constexpr size_t kEnvelopeOverhead = 28;

// The largest application payload one sealed frame carries.
inline constexpr size_t kMaxSealedPayload = kMaxFramePayload - kEnvelopeOverhead;

// True when an application payload of this many bytes fits one sealed frame
// that a receiver accepts; a larger one would make the peer end the session.
constexpr bool fits_sealed_frame(size_t payload_bytes) {
    return payload_bytes <= kMaxSealedPayload;
}

class ChannelState {
public:
    std::array<uint8_t, 32> send_key{};
    uint64_t send_counter = 0;
    std::array<uint8_t, 32> recv_key{};
    uint64_t recv_counter = 0;
    uint8_t established = 0;

    ChannelState() = default;
    ~ChannelState();
    ChannelState(const ChannelState&) = delete;
    ChannelState& operator=(const ChannelState&) = delete;
    // Moving carries keys and counters over and wipes the source.
    ChannelState(ChannelState&& other) noexcept;
    ChannelState& operator=(ChannelState&& other) noexcept;

    // Send key then receive key.
    void init(std::span<const uint8_t, 64> keys);
    void wipe();

    // Tag then ciphertext; advances the send counter.
    Bytes seal(const uint8_t* plaintext, size_t length, const uint8_t* ad, size_t ad_length);
    // On success advances the receive counter; on failure `out` is emptied and
    // the channel is unchanged.
    [[nodiscard]] bool open(const uint8_t* sealed, size_t length, const uint8_t* ad, size_t ad_length, Bytes& out);
};

// Seals an encoded application frame (12-byte header + payload) into a whole
// envelope frame. An input shorter than a header, or one whose envelope length
// the 32-bit field cannot carry, gives an empty result and seals nothing.
Bytes seal_app_frame(ChannelState& channel, std::span<const uint8_t> app_frame);

struct OpenedAppFrame {
    uint8_t type = 0;
    uint16_t stream_id = 0;
    Bytes payload;
};

// Opens the payload of a received type-0x40 frame. False for an unestablished
// channel, a payload shorter than 28 bytes, a failed authentication, an inner
// header without the magic, or an inner type that is not an application type.
[[nodiscard]] bool open_envelope(ChannelState& channel, std::span<const uint8_t> envelope_payload, OpenedAppFrame& out);

}  // namespace kelvane::plugin::murmel
