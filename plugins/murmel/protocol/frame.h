#pragma once
// The 12-byte frame header of a murmel TCP session, the frame types and the
// attachment chunk layout.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "murmel/protocol/bytes.h"

namespace kelvane::plugin::murmel {

inline constexpr size_t kFrameHeaderSize = 12;
inline constexpr uint8_t kFrameMagic0 = 0x4B;  // 'K'
inline constexpr uint8_t kFrameMagic1 = 0x4D;  // 'M'
inline constexpr uint8_t kFrameVersion = 1;
// A receiver closes a session whose frame announces more payload than this.
inline constexpr uint32_t kMaxFramePayload = 65536;
inline constexpr size_t kBlobChunkHeaderSize = 16;

namespace FrameType {
inline constexpr uint8_t ping = 0x03;
inline constexpr uint8_t pong = 0x04;
inline constexpr uint8_t goodbye = 0x05;
inline constexpr uint8_t auth_hello = 0x06;
inline constexpr uint8_t auth_response = 0x07;
inline constexpr uint8_t auth_complete = 0x08;
inline constexpr uint8_t chat = 0x10;
inline constexpr uint8_t ack = 0x11;
inline constexpr uint8_t typing_start = 0x20;
inline constexpr uint8_t typing_stop = 0x21;
inline constexpr uint8_t blob_offer = 0x30;
inline constexpr uint8_t blob_accept = 0x31;
inline constexpr uint8_t blob_reject = 0x32;
inline constexpr uint8_t blob_chunk = 0x33;
inline constexpr uint8_t blob_complete = 0x34;
inline constexpr uint8_t blob_cancel = 0x35;
inline constexpr uint8_t sealed = 0x40;
}  // namespace FrameType

// The types that travel only inside a sealed envelope, by their number on
// the wire. A switch over them names each one and has no default, so a type
// added here does not build until each such switch (the permission a peer
// needs to send it, where it goes) has its case.
enum class AppFrameType : uint8_t {
    chat = FrameType::chat,
    ack = FrameType::ack,
    typing_start = FrameType::typing_start,
    typing_stop = FrameType::typing_stop,
    blob_offer = FrameType::blob_offer,
    blob_accept = FrameType::blob_accept,
    blob_reject = FrameType::blob_reject,
    blob_chunk = FrameType::blob_chunk,
    blob_complete = FrameType::blob_complete,
    blob_cancel = FrameType::blob_cancel,
};

// The application type of that number; none for any other.
std::optional<AppFrameType> app_frame_type(uint8_t type);
// True for the types that travel only inside a sealed envelope.
bool is_app_frame_type(uint8_t type);
// True for the attachment transfer's types, blob_offer to blob_cancel.
bool is_transfer_frame_type(uint8_t type);

struct FrameHeader {
    uint8_t version = kFrameVersion;
    uint8_t type = 0;
    uint8_t flags = 0;
    uint16_t stream_id = 0;
    uint32_t payload_length = 0;

    // Writes magic, the fields and a zero reserved byte. Always true.
    bool encode(uint8_t* out) const;
    // False when the first two bytes are not the magic; nothing else is checked.
    [[nodiscard]] static bool decode(const uint8_t* in, FrameHeader& out);
};

// Encoders return the whole frame. They check no size against the receive
// limit; only a payload the 32-bit length field cannot carry gives an empty result.
Bytes encode_frame(uint8_t type, std::span<const uint8_t> payload);
Bytes encode_frame_with_stream(uint8_t type, uint16_t stream_id, std::span<const uint8_t> payload);
Bytes encode_blob_chunk_frame(uint16_t stream_id, uint64_t blob_id, uint64_t offset, const uint8_t* data,
                              size_t data_length);

// False when the payload is shorter than the 16-byte chunk header; `data`
// then views nothing. Otherwise `data` views the payload from byte 16 on.
[[nodiscard]] bool decode_blob_chunk(std::span<const uint8_t> payload, uint64_t& blob_id, uint64_t& offset,
                                     std::span<const uint8_t>& data);

enum class FrameExtract {
    incomplete,         // fewer bytes than the next frame needs; read more
    frame,              // one complete frame is in `out`
    bad_magic,          // the stream is not a murmel session
    oversized_payload,  // the header announces more than kMaxFramePayload
};

struct FrameView {
    FrameHeader header;
    std::span<const uint8_t> payload;  // views the buffer given to extract_frame
    size_t frame_size = 0;             // header plus payload: bytes to consume
};

// Looks at the start of a receive buffer for one whole frame.
FrameExtract extract_frame(std::span<const uint8_t> buffer, FrameView& out);

}  // namespace kelvane::plugin::murmel
