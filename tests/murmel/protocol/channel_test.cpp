// The sealed channel: counters, envelope layout and every way an envelope
// must be refused.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <functional>
#include <string>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/handshake_crypto.h"
#include "tests/murmel/protocol/test_support.h"

namespace {

using namespace kelvane::plugin::murmel;

// Exercises the sealed channel between two ChannelState ends whose keys come from
// derive_session_keys, one per role. seal_app_frame wraps a whole app frame into an envelope under
// the sender's send key and counter. open_envelope takes only the envelope's payload, checks it
// under the receiver's key and counter, and returns the inner type, stream and payload. The tests
// pin envelope size and layout, counters advancing in step and staying put on any refusal, and
// wipe and move zeroing the source, then check that the random helpers zero their outputs when the
// source fails.
struct Pair {
    ChannelState a;  // initiator
    ChannelState b;  // responder
    Pair() {
        std::array<uint8_t, 32> shared{};
        std::array<uint8_t, 64> transcript{};
        // Both ends get the same nonzero shared secret (bytes 1 to 32) and an all-zero transcript,
        // differing only in the role flag; this is what makes their send and receive keys mirror
        // each other.
        for (size_t i = 0; i < shared.size(); ++i) shared[i] = static_cast<uint8_t>(i + 1);
        std::array<uint8_t, 64> ka{};
        std::array<uint8_t, 64> kb{};
        derive_session_keys(shared, transcript, true, ka);
        derive_session_keys(shared, transcript, false, kb);
        a.init(ka);
        b.init(kb);
    }
};

// Wraps the string's bytes as a plain app frame; the stream defaults to 0.
Bytes app_frame(uint8_t type, const std::string& payload, uint16_t stream = 0) {
    return encode_frame_with_stream(type, stream, {reinterpret_cast<const uint8_t*>(payload.data()), payload.size()});
}

// Drops the outer 12-byte header, since open_envelope takes the envelope's payload only.
std::span<const uint8_t> payload_of(const Bytes& envelope) {
    return std::span(envelope).subspan(kFrameHeaderSize);
}

TEST(Channel, KeysPairUpAcrossDirections) {
    Pair p;
    EXPECT_EQ(p.a.send_key, p.b.recv_key);
    EXPECT_EQ(p.a.recv_key, p.b.send_key);
    EXPECT_NE(p.a.send_key, p.a.recv_key);
    // init marks the channel established; a channel without it opens nothing, as
    // UnestablishedChannelOpensNothing shows.
    EXPECT_EQ(p.a.established, 1);
}

TEST(Channel, EnvelopeLayoutAndCounters) {
    Pair p;
    const Bytes frame = app_frame(FrameType::blob_accept, R"({"blob_id":9})", 7);
    const Bytes env = seal_app_frame(p.a, frame);
    // Worked size: the frame is a 12-byte header plus 13 payload bytes, 25 in all. The envelope is
    // 12 outer header + 12 inner header + 16 tag + 13 ciphertext = 53, which is 40 + 25 - 12.
    ASSERT_EQ(env.size(), 40 + frame.size() - 12);
    FrameHeader outer;
    ASSERT_TRUE(FrameHeader::decode(env.data(), outer));
    EXPECT_EQ(outer.type, FrameType::sealed);
    EXPECT_EQ(outer.stream_id, 0);
    // The outer payload is everything after the outer header: 12 + 16 + 13 = 41, which is 28 + 25
    // - 12.
    EXPECT_EQ(outer.payload_length, 28 + frame.size() - 12);
    // The inner header travels in clear, byte for byte.
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 12, env.begin() + 12));
    EXPECT_EQ(p.a.send_counter, 1u);

    OpenedAppFrame out;
    ASSERT_TRUE(open_envelope(p.b, payload_of(env), out));
    EXPECT_EQ(out.type, FrameType::blob_accept);
    EXPECT_EQ(out.stream_id, 7);
    EXPECT_EQ(std::string(out.payload.begin(), out.payload.end()), R"({"blob_id":9})");
    EXPECT_EQ(p.b.recv_counter, 1u);

    // A second round trip moves both counters to 2, so each seal and each successful open advances
    // its counter by exactly one.
    ASSERT_TRUE(open_envelope(p.b, payload_of(seal_app_frame(p.a, frame)), out));
    EXPECT_EQ(p.a.send_counter, 2u);
    EXPECT_EQ(p.b.recv_counter, 2u);
}

TEST(Channel, EmptyPayloadSealsToTagAlone) {
    Pair p;
    // Sealing nothing still yields a full tag, and it uses up counter 0 on the sending side.
    const Bytes sealed = p.a.seal(nullptr, 0, nullptr, 0);
    EXPECT_EQ(sealed.size(), kSealTagSize);

    const Bytes env = seal_app_frame(p.a, app_frame(FrameType::ack, ""));
    EXPECT_EQ(payload_of(env).size(), kEnvelopeOverhead);
    // The first seal above used counter 0: skip it on the other side.
    p.b.recv_counter = 1;
    OpenedAppFrame out;
    // The payload is filled beforehand, so the check shows that open replaces it rather than
    // appending to it.
    out.payload = {1, 2, 3};
    ASSERT_TRUE(open_envelope(p.b, payload_of(env), out));
    EXPECT_TRUE(out.payload.empty());
}

TEST(Channel, EnvelopeTooLongForTheLengthFieldIsNotSealed) {
    // Address space only: nothing may be read from it, so a seal that went
    // ahead would fault instead of writing a header with a wrapped length.
    const size_t size = kFrameHeaderSize + size_t{UINT32_MAX};
    void* reserved = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    Pair p;
    EXPECT_TRUE(seal_app_frame(p.a, {static_cast<const uint8_t*>(reserved), size}).empty());
    // A refused seal leaves the send counter unchanged, so the next seal still uses counter 0.
    EXPECT_EQ(p.a.send_counter, 0u);
    munmap(reserved, size);
}

TEST(Channel, DifferentCountersGiveDifferentCiphertexts) {
    Pair p;
    const Bytes frame = app_frame(FrameType::chat, "same bytes");
    // Each seal takes the next counter, so the same frame sealed twice gives different bytes.
    EXPECT_NE(seal_app_frame(p.a, frame), seal_app_frame(p.a, frame));
}

// One refusal scenario: make may pick good envelopes to deliver first, then names the bad one.
// recv_counter_after is where b's counter must stand after the refusal.
struct RefusalCase {
    const char* name;
    // Given a fresh pair and three envelopes sealed by `a` in order, returns
    // what is delivered to `b` before the envelope that must fail.
    std::function<void(Pair&, std::vector<Bytes>&, std::vector<Bytes>& deliver_ok, Bytes& deliver_bad)> make;
    uint64_t recv_counter_after;
};

TEST(Channel, EnvelopeRefusals) {
    const RefusalCase cases[] = {
        {"tampered_inner_header_stream_id",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             bad = e[0];
             // Byte 7 of the inner header is the low byte of the stream id. The inner header is
             // authenticated along with the ciphertext, so this flip is caught.
             bad[12 + 7] ^= 0x01;
         },
         0},
        {"tampered_inner_header_type_to_other_app_type",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             bad = e[0];
             // Even a swap to another valid app type is caught, so the inner type cannot be
             // rewritten in transit.
             bad[12 + 3] = FrameType::ack;
         },
         0},
        {"tampered_inner_length",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             bad = e[0];
             // Byte 11 is the last byte of the inner payload length.
             bad[12 + 11] ^= 0x01;
         },
         0},
        {"tampered_tag",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             bad = e[0];
             // Offset 24 is the first tag byte, right after the outer and inner headers.
             bad[24] ^= 0x80;
         },
         0},
        {"tampered_ciphertext",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             bad = e[0];
             bad.back() ^= 0x01;
         },
         0},
        {"truncated_ciphertext",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             bad = e[0];
             bad.pop_back();
         },
         0},
        {"replayed",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>& ok, Bytes& bad) {
             // After e[0] opens, b's counter is 1. Replaying e[0], which was sealed under counter
             // 0, therefore fails, and the counter stays at 1.
             ok = {e[0]};
             bad = e[0];
         },
         1},
        {"reordered", [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) { bad = e[1]; }, 0},
        {"dropped_one",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>& ok, Bytes& bad) {
             ok = {e[0]};
             // e[2] carries counter 2, while b, having opened e[0], expects 1.
             bad = e[2];
         },
         1},
        {"wrong_receive_counter",
         [](Pair& p, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             // b expects counter 5 while e[0] was sealed under 0; after the refusal, the counter
             // must still read 5.
             p.b.recv_counter = 5;
             bad = e[0];
         },
         5},
        {"too_short_27_bytes",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             // Gives 27 payload bytes, one short of the 28-byte minimum of inner header plus tag.
             bad.assign(e[0].begin(), e[0].begin() + 12 + 27);
         },
         0},
        {"empty_payload",
         [](Pair&, std::vector<Bytes>& e, std::vector<Bytes>&, Bytes& bad) {
             // Keeps only the outer header, so the envelope payload is empty.
             bad.assign(e[0].begin(), e[0].begin() + 12);
         },
         0},
        {"sealed_with_wrong_key",
         [](Pair& p, std::vector<Bytes>&, std::vector<Bytes>&, Bytes& bad) {
             // The responder's own send key is not the one it receives with.
             ChannelState mirror;
             std::array<uint8_t, 64> keys{};
             std::copy(p.b.send_key.begin(), p.b.send_key.end(), keys.begin());
             mirror.init(keys);
             bad = seal_app_frame(mirror, app_frame(FrameType::chat, "x"));
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        std::vector<Bytes> env;
        // Three envelopes, m0, m1 and m2, on stream 3, sealed under counters 0, 1 and 2.
        for (int i = 0; i < 3; ++i)
            env.push_back(
                seal_app_frame(p.a, app_frame(FrameType::chat, std::string("m").append(std::to_string(i)), 3)));
        std::vector<Bytes> ok;
        Bytes bad;
        c.make(p, env, ok, bad);
        OpenedAppFrame out;
        // The good deliveries must open, or the scenario itself is wrong.
        for (const auto& e : ok) ASSERT_TRUE(open_envelope(p.b, payload_of(e), out));
        out.payload = {9, 9};
        // A failed open must leave the receive key untouched, as well as the counter.
        const auto before_key = p.b.recv_key;
        EXPECT_FALSE(open_envelope(p.b, payload_of(bad), out));
        EXPECT_EQ(p.b.recv_counter, c.recv_counter_after) << "a failed open must not move the counter";
        EXPECT_EQ(p.b.recv_key, before_key);
    }
}

// Builds envelope payloads by hand from an inner header and a raw seal. The tag then verifies,
// while the header is one open_envelope must still refuse: a clear type, a nested sealed type, or
// a broken magic.
TEST(Channel, AuthenticatedButUnfitInnerHeadersAreRefused) {
    struct Case {
        const char* name;
        std::array<uint8_t, 12> inner;
    };
    FrameHeader ping_header;
    ping_header.type = FrameType::ping;
    FrameHeader sealed_header;
    sealed_header.type = FrameType::sealed;
    std::array<uint8_t, 12> ping{};
    std::array<uint8_t, 12> nested{};
    ping_header.encode(ping.data());
    sealed_header.encode(nested.data());
    std::array<uint8_t, 12> bad_magic = ping;
    // Only the magic is wrong here; the type is set to an app type, so the type is not what gets
    // it refused.
    bad_magic[0] = 'X';
    bad_magic[3] = FrameType::chat;
    const Case cases[] = {{"clear_type_inside", ping}, {"envelope_inside_envelope", nested}, {"bad_magic", bad_magic}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        // Seal with the inner header as additional data, as a hostile peer
        // holding the keys could: authentication passes, the header must not.
        const uint8_t body[] = {'{', '}'};
        const Bytes sealed = p.a.seal(body, sizeof body, c.inner.data(), c.inner.size());
        // The payload is laid out like a real envelope's: the inner header first, then the seal's
        // output.
        Bytes payload(c.inner.begin(), c.inner.end());
        payload.insert(payload.end(), sealed.begin(), sealed.end());
        OpenedAppFrame out;
        EXPECT_FALSE(open_envelope(p.b, payload, out));
    }
}

// Both a channel never given keys and one wiped after init refuse an envelope that the live
// channel would open.
TEST(Channel, UnestablishedChannelOpensNothing) {
    Pair p;
    const Bytes env = seal_app_frame(p.a, app_frame(FrameType::chat, "x"));
    ChannelState fresh;
    OpenedAppFrame out;
    EXPECT_FALSE(open_envelope(fresh, payload_of(env), out));
    p.b.wipe();
    EXPECT_FALSE(open_envelope(p.b, payload_of(env), out));
}

TEST(Channel, RawOpenRefusesFewerThanTagBytes) {
    Pair p;
    Bytes out{1};
    const uint8_t short_input[15] = {};
    // 15 bytes is fewer than a tag, so open fails at once, clears out and leaves the counter
    // alone.
    EXPECT_FALSE(p.b.open(short_input, sizeof short_input, nullptr, 0, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(p.b.recv_counter, 0u);
}

// Moving carries keys and the receive counter to the target and leaves the source wiped. The
// assigned channel then opens env1, sealed under counter 1, which proves the counter came along.
TEST(Channel, MoveCarriesStateAndWipesSource) {
    Pair p;
    const Bytes env0 = seal_app_frame(p.a, app_frame(FrameType::chat, "zero"));
    const Bytes env1 = seal_app_frame(p.a, app_frame(FrameType::chat, "one"));
    OpenedAppFrame out;
    ASSERT_TRUE(open_envelope(p.b, payload_of(env0), out));
    const auto key = p.b.recv_key;

    ChannelState moved(std::move(p.b));
    EXPECT_EQ(moved.recv_key, key);
    EXPECT_EQ(moved.recv_counter, 1u);
    EXPECT_EQ(p.b.established, 0);  // NOLINT(bugprone-use-after-move): the source is defined to be wiped
    EXPECT_EQ(p.b.recv_key, (std::array<uint8_t, 32>{}));
    EXPECT_EQ(p.b.recv_counter, 0u);

    ChannelState assigned;
    assigned = std::move(moved);
    ASSERT_TRUE(open_envelope(assigned, payload_of(env1), out));
    EXPECT_EQ(std::string(out.payload.begin(), out.payload.end()), "one");
    EXPECT_EQ(moved.established, 0);  // NOLINT(bugprone-use-after-move)

    assigned.wipe();
    EXPECT_EQ(assigned.send_key, (std::array<uint8_t, 32>{}));
    EXPECT_EQ(assigned.send_counter, 0u);
    EXPECT_EQ(assigned.established, 0);
}

// Even the public key, filled beforehand with 0x11, is zeroed when the random source fails.
TEST(HandshakeCrypto, EphemeralKeyFailsWithTheRandomSource) {
    std::array<uint8_t, 32> secret{};
    std::array<uint8_t, 32> pub{};
    pub.fill(0x11);
    EXPECT_FALSE(make_ephemeral_key_pair(murmel_test::failing_source(), secret, pub));
    EXPECT_EQ(secret, (std::array<uint8_t, 32>{}));
    EXPECT_EQ(pub, (std::array<uint8_t, 32>{}));
}

// Each helper zeroes its whole output when the source fails, rather than leaving partial bytes
// behind.
TEST(HandshakeCrypto, RandomBytesWipesOnFailure) {
    std::array<uint8_t, 24> nonce{};
    EXPECT_FALSE(random_bytes(murmel_test::failing_source(), nonce.data(), nonce.size()));
    EXPECT_EQ(nonce, (std::array<uint8_t, 24>{}));
    std::array<uint8_t, 32> seed{};
    EXPECT_FALSE(random_seed32(murmel_test::failing_source(), seed));
    EXPECT_EQ(seed, (std::array<uint8_t, 32>{}));
    // The system source works and does not hand out the same bytes twice.
    std::array<uint8_t, 32> s1{};
    std::array<uint8_t, 32> s2{};
    // These overloads take no source argument and draw from the system source.
    ASSERT_TRUE(random_seed32(s1));
    ASSERT_TRUE(random_bytes(s2.data(), s2.size()));
    EXPECT_NE(s1, s2);
}

TEST(HandshakeCrypto, LabelsAreFixed) {
    // Part of the wire format: every peer must use exactly these.
    EXPECT_STREQ(kTranscriptLabel, "murmel.hs.trans");
    EXPECT_STREQ(kInitToRespLabel, "murmel.key.i2r.1");
    EXPECT_STREQ(kRespToInitLabel, "murmel.key.r2i.1");
    EXPECT_STREQ(kSignInitLabel, "murmel.sig.init.1");
    EXPECT_STREQ(kSignRespLabel, "murmel.sig.resp.1");
}

}  // namespace
