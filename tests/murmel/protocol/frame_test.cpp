// Frame header layout, chunk payloads and frame extraction from a byte stream.

#include <gtest/gtest.h>

#include <string>

#include "murmel/protocol/frame.h"
#include "tests/murmel/protocol/test_support.h"

namespace {

using namespace kelvane::plugin::murmel;
using murmel_test::hex;

// Pins the 12-byte frame header, the blob chunk payload, and extract_frame, which finds one whole
// frame at the front of a byte buffer. Encoders are checked against exact hex output, and the
// decoder for what it tolerates and what it refuses. Extraction is checked against a table of
// partial, complete, malformed and oversized buffers, and by a loop that walks several frames in a
// row.
TEST(Frame, PingAndPongAreBareHeaders) {
    EXPECT_EQ(hex(encode_frame(FrameType::ping, {})), "4b4d01030000000000000000");
    EXPECT_EQ(hex(encode_frame(FrameType::pong, {})), "4b4d01040000000000000000");
}

// Both the 16-bit stream id 0x1234 and the 32-bit length 3 come out most significant byte first.
TEST(Frame, StreamIdAndLengthAreBigEndian) {
    const uint8_t payload[] = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(hex(encode_frame_with_stream(FrameType::blob_offer, 0x1234, payload)),
              "4b4d013000001234"
              "00000003aabbcc");
}

TEST(Frame, HeaderRoundTripAndTolerance) {
    FrameHeader h;
    h.version = 2;
    h.type = FrameType::chat;
    h.flags = 0x80;
    h.stream_id = 0xBEEF;
    h.payload_length = 0x01020304;
    uint8_t bytes[12];
    // Byte 5 is set to junk before encoding, yet the expected hex shows that encode writes 00
    // there anyway.
    bytes[5] = 0x77;
    ASSERT_TRUE(h.encode(bytes));
    EXPECT_EQ(hex(bytes),
              "4b4d021080"
              "00"
              "beef01020304");

    // Unknown version, flags and a non-zero reserved byte still decode.
    bytes[5] = 0x55;
    FrameHeader d;
    ASSERT_TRUE(FrameHeader::decode(bytes, d));
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(d.type, FrameType::chat);
    EXPECT_EQ(d.flags, 0x80);
    EXPECT_EQ(d.stream_id, 0xBEEF);
    EXPECT_EQ(d.payload_length, 0x01020304u);

    // Breaking one magic byte is enough for decode to refuse.
    bytes[1] = 'N';
    EXPECT_FALSE(FrameHeader::decode(bytes, d));
}

TEST(Frame, BlobChunkLayout) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    const Bytes frame = encode_blob_chunk_frame(9, 0x0102030405060708ULL, 0x10, data, sizeof data);
    // The 28 bytes of overhead are the 12-byte header, an 8-byte blob id and an 8-byte offset. The
    // header's length field reads 16 + 5 = 21, and its stream id is 9.
    EXPECT_EQ(frame.size(), sizeof data + 28);
    EXPECT_EQ(hex(frame),
              "4b4d013300000009"
              "00000015"
              "0102030405060708"
              "0000000000000010"
              "0102030405");

    uint64_t blob = 0;
    uint64_t offset = 0;
    std::span<const uint8_t> view;
    // The decoder takes the payload only, hence the 12-byte skip; view is a span into frame.
    ASSERT_TRUE(decode_blob_chunk(std::span(frame).subspan(12), blob, offset, view));
    EXPECT_EQ(blob, 0x0102030405060708ULL);
    EXPECT_EQ(offset, 0x10u);
    EXPECT_EQ(hex(view), "0102030405");
}

TEST(Frame, BlobChunkEdges) {
    const Bytes empty = encode_blob_chunk_frame(1, 7, 99, nullptr, 0);
    uint64_t blob = 0;
    uint64_t offset = 0;
    std::span<const uint8_t> view;
    ASSERT_TRUE(decode_blob_chunk(std::span(empty).subspan(12), blob, offset, view));
    EXPECT_EQ(offset, 99u);
    EXPECT_TRUE(view.empty());
    // Starting one byte later leaves 15 bytes, fewer than the 16-byte id-and-offset prefix, so the
    // chunk is refused.
    EXPECT_FALSE(decode_blob_chunk(std::span(empty).subspan(13), blob, offset, view));

    // The biggest chunk the transfer sends still fits the limit after sealing.
    const Bytes big(49152);
    const Bytes frame = encode_blob_chunk_frame(1, 7, 0, big.data(), big.size());
    FrameHeader h;
    ASSERT_TRUE(FrameHeader::decode(frame.data(), h));
    // 49152 data bytes plus the 16-byte prefix give 49168, and sealing adds 28 more.
    EXPECT_EQ(h.payload_length, 49168u);
    EXPECT_LE(h.payload_length + 28, kMaxFramePayload);
}

TEST(Frame, AppTypes) {
    for (int t = 0; t < 256; ++t) {
        // Exactly these type values count as app frames; every other byte value from 0 to 255 must
        // not.
        const bool expected = t == 0x10 || t == 0x11 || t == 0x20 || t == 0x21 || (t >= 0x30 && t <= 0x35);
        EXPECT_EQ(is_app_frame_type(static_cast<uint8_t>(t)), expected) << t;
    }
}

// Builds a bare header that claims `length` payload bytes but carries none.
Bytes header_with_length(uint32_t length) {
    Bytes b(12);
    FrameHeader h;
    h.type = FrameType::chat;
    h.payload_length = length;
    h.encode(b.data());
    return b;
}

TEST(FrameExtraction, Table) {
    Bytes two = encode_frame(FrameType::ping, {});
    const uint8_t p[] = {'h', 'i'};
    const Bytes second = encode_frame(FrameType::chat, p);
    two.insert(two.end(), second.begin(), second.end());

    Bytes at_limit = header_with_length(kMaxFramePayload);
    // Filling in every payload byte makes the frame complete at exactly the limit.
    at_limit.resize(12 + kMaxFramePayload);

    struct Case {
        const char* name;
        Bytes buffer;
        FrameExtract expected;
        size_t frame_size;
    };
    // The oversized cases carry no payload bytes, so the length is judged from the header alone,
    // before extract_frame would wait for more data.
    const Case cases[] = {
        {"empty", {}, FrameExtract::incomplete, 0},
        {"partial_header", Bytes(two.begin(), two.begin() + 11), FrameExtract::incomplete, 0},
        {"bare_header", Bytes(two.begin(), two.begin() + 12), FrameExtract::frame, 12},
        {"two_frames_gives_first", two, FrameExtract::frame, 12},
        {"partial_payload", Bytes(second.begin(), second.end() - 1), FrameExtract::incomplete, 0},
        {"bad_magic", murmel_test::unhex("474554202f20485454502f31"), FrameExtract::bad_magic, 0},
        {"limit_accepted", at_limit, FrameExtract::frame, 12 + kMaxFramePayload},
        {"limit_exceeded", header_with_length(kMaxFramePayload + 1), FrameExtract::oversized_payload, 0},
        {"huge_length", header_with_length(0xFFFFFFFFu), FrameExtract::oversized_payload, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameView view;
        EXPECT_EQ(extract_frame(c.buffer, view), c.expected);
        if (c.expected == FrameExtract::frame) {
            EXPECT_EQ(view.frame_size, c.frame_size);
            // The view's payload is the frame minus its 12-byte header.
            EXPECT_EQ(view.payload.size(), c.frame_size - 12);
        }
    }
}

TEST(FrameExtraction, WalksAStream) {
    Bytes stream;
    for (uint8_t t : {FrameType::ping, FrameType::auth_hello, FrameType::pong}) {
        const std::string payload(t == FrameType::auth_hello ? 5 : 0, 'x');
        const Bytes f = encode_frame(t, {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()});
        stream.insert(stream.end(), f.begin(), f.end());
    }
    std::vector<uint8_t> seen;
    std::span<const uint8_t> rest(stream);
    FrameView view;
    // Each frame is cut off the front by frame_size. The loop ends once nothing is left, since an
    // empty buffer reads as incomplete.
    while (extract_frame(rest, view) == FrameExtract::frame) {
        seen.push_back(view.header.type);
        rest = rest.subspan(view.frame_size);
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{FrameType::ping, FrameType::auth_hello, FrameType::pong}));
    EXPECT_TRUE(rest.empty());
}

}  // namespace
