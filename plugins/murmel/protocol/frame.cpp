/*
 * Builds and parses murmel frames. The 12-byte header holds two magic bytes, then version, type
 * and flags, a zero byte, a big-endian 16-bit stream id and a big-endian 32-bit payload length.
 * The encoders allocate the whole frame at once and return an empty vector when the length cannot
 * fit the 32-bit field. A blob chunk's payload is a 64-bit blob id, a 64-bit offset and then data.
 * extract_frame reads one frame from the front of a stream buffer; the caller drops frame_size
 * bytes and calls it again for the next frame.
 */
#include "murmel/protocol/frame.h"

#include <algorithm>
#include <array>

namespace kelvane::plugin::murmel {

std::optional<AppFrameType> app_frame_type(uint8_t type) {
    // Any byte not listed in the switch yields nullopt.
    const auto app = static_cast<AppFrameType>(type);
    switch (app) {
        case AppFrameType::chat:
        case AppFrameType::ack:
        case AppFrameType::typing_start:
        case AppFrameType::typing_stop:
        case AppFrameType::blob_offer:
        case AppFrameType::blob_accept:
        case AppFrameType::blob_reject:
        case AppFrameType::blob_chunk:
        case AppFrameType::blob_complete:
        case AppFrameType::blob_cancel:
            return app;
    }
    return std::nullopt;
}

bool is_app_frame_type(uint8_t type) {
    return app_frame_type(type).has_value();
}

bool is_transfer_frame_type(uint8_t type) {
    switch (type) {
        case FrameType::blob_offer:
        case FrameType::blob_accept:
        case FrameType::blob_reject:
        case FrameType::blob_chunk:
        case FrameType::blob_complete:
        case FrameType::blob_cancel:
            return true;
        default:
            return false;
    }
}

bool FrameHeader::encode(uint8_t* out) const {
    out[0] = kFrameMagic0;
    out[1] = kFrameMagic1;
    out[2] = version;
    out[3] = type;
    out[4] = flags;
    // Byte 5 is always zero when written and is not read by decode.
    out[5] = 0;
    put_u16_be(out + 6, stream_id);
    put_u32_be(out + 8, payload_length);
    return true;
}

bool FrameHeader::decode(const uint8_t* in, FrameHeader& out) {
    // Only the magic is checked; version and flags pass through unchecked. The caller must supply
    // 12 readable bytes.
    if (in[0] != kFrameMagic0 || in[1] != kFrameMagic1) return false;
    out.version = in[2];
    out.type = in[3];
    out.flags = in[4];
    out.stream_id = get_u16_be(in + 6);
    out.payload_length = get_u32_be(in + 8);
    return true;
}

namespace {

// A buffer for the header and `body_size` more bytes, with the header written.
// A body whose length the 32-bit field cannot carry gives no frame at all
// rather than one whose header lies about its length.
Bytes frame_buffer(const FrameHeader& header, size_t body_size) {
    if (body_size > UINT32_MAX) return {};
    std::array<uint8_t, kFrameHeaderSize> head{};
    header.encode(head.data());
    Bytes frame(kFrameHeaderSize + body_size);
    std::copy(head.begin(), head.end(), frame.begin());
    return frame;
}

}  // namespace

Bytes encode_frame(uint8_t type, std::span<const uint8_t> payload) {
    return encode_frame_with_stream(type, 0, payload);
}

Bytes encode_frame_with_stream(uint8_t type, uint16_t stream_id, std::span<const uint8_t> payload) {
    FrameHeader header;
    header.type = type;
    header.stream_id = stream_id;
    header.payload_length = static_cast<uint32_t>(payload.size());
    Bytes frame = frame_buffer(header, payload.size());
    // A real frame always has a 12-byte header, so an empty result can only mean failure.
    if (frame.empty()) return frame;
    std::copy(payload.begin(), payload.end(), frame.begin() + kFrameHeaderSize);
    return frame;
}

Bytes encode_blob_chunk_frame(uint16_t stream_id, uint64_t blob_id, uint64_t offset, const uint8_t* data,
                              size_t data_length) {
    FrameHeader header;
    header.type = FrameType::blob_chunk;
    header.stream_id = stream_id;
    header.payload_length = static_cast<uint32_t>(data_length + kBlobChunkHeaderSize);
    // Rejects data too long for the 32-bit payload field once the chunk header is added.
    if (data_length > UINT32_MAX - kBlobChunkHeaderSize) return {};
    Bytes frame = frame_buffer(header, header.payload_length);
    std::array<uint8_t, kBlobChunkHeaderSize> chunk_head{};
    put_u64_be(chunk_head.data(), blob_id);
    put_u64_be(chunk_head.data() + 8, offset);
    std::copy(chunk_head.begin(), chunk_head.end(), frame.begin() + kFrameHeaderSize);
    // Zero-length data skips the copy, so data may be null when its length is zero.
    if (data_length > 0) std::copy(data, data + data_length, frame.begin() + kFrameHeaderSize + kBlobChunkHeaderSize);
    return frame;
}

bool decode_blob_chunk(std::span<const uint8_t> payload, uint64_t& blob_id, uint64_t& offset,
                       std::span<const uint8_t>& data) {
    // A short payload empties data and leaves blob_id and offset unchanged.
    if (payload.size() < kBlobChunkHeaderSize) {
        data = {};
        return false;
    }
    blob_id = get_u64_be(payload.data());
    offset = get_u64_be(payload.data() + 8);
    // data is a view into the caller's payload, which must outlive it.
    data = payload.subspan(kBlobChunkHeaderSize);
    return true;
}

FrameExtract extract_frame(std::span<const uint8_t> buffer, FrameView& out) {
    if (buffer.size() < kFrameHeaderSize) return FrameExtract::incomplete;
    FrameHeader header;
    if (!FrameHeader::decode(buffer.data(), header)) return FrameExtract::bad_magic;
    // The size limit is checked before waiting for the payload, so a huge declared length fails at
    // once instead of being buffered.
    if (header.payload_length > kMaxFramePayload) return FrameExtract::oversized_payload;
    const size_t total = kFrameHeaderSize + header.payload_length;
    // A 20-byte buffer whose header declares 10 payload bytes needs 22 bytes, so it is incomplete.
    // With 22 or more bytes, frame_size is 22 and any extra bytes belong to the next frame.
    if (buffer.size() < total) return FrameExtract::incomplete;
    out.header = header;
    // The payload is a view into buffer and is only valid until the caller consumes it.
    out.payload = buffer.subspan(kFrameHeaderSize, header.payload_length);
    out.frame_size = total;
    return FrameExtract::frame;
}

}  // namespace kelvane::plugin::murmel
