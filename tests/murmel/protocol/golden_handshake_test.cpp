// Freezes the wire format of the handshake and the sealed channel.
//
// The expected values were produced by tools/reference.py, an independent
// implementation over Python's `cryptography` package and hashlib (including
// its own HChaCha20 for XChaCha20-Poly1305). Both sides draw from counting
// random sources: the initiator's hands out 0x00, 0x01, ... and the responder's
// 0x80, 0x81, ..., in the order device seed, handshake nonce, ephemeral secret.
// Any change here breaks interoperability with every deployed peer.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "murmel/identity/device_identity.h"
#include "murmel/protocol/channel.h"
#include "murmel/protocol/crypto.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/handshake_crypto.h"
#include "murmel/protocol/payload_codecs.h"
#include "tests/murmel/protocol/test_support.h"
#include "tests/murmel/support/seed_vault.h"

namespace {

using namespace kelvane::plugin::murmel;
using murmel_test::hex;

struct Side {
    std::shared_ptr<murmel_test::CountingRandom> rng;
    RandomSource source;
    murmel_test::RecordingHost vault;
    DeviceIdentity identity;
    std::array<uint8_t, 32> nonce{};
    std::array<uint8_t, 32> eph_secret{};
    std::array<uint8_t, 32> eph_public{};

    explicit Side(uint8_t start)
        : rng(murmel_test::CountingRandom::make(start)), source(murmel_test::counting_source(rng)), identity(source) {
        EXPECT_EQ(identity.init(vault.host()), kIdentityGenerated);
        EXPECT_TRUE(random_bytes(source, nonce.data(), nonce.size()));
        EXPECT_TRUE(make_ephemeral_key_pair(source, eph_secret, eph_public));
    }
};

TEST(GoldenHandshake, TranscriptKeysSignaturesAndFirstEnvelope) {
    Side init(0x00);
    Side resp(0x80);

    ASSERT_EQ(init.vault.writes.size(), 1u);
    EXPECT_EQ(init.vault.writes[0].value, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

    EXPECT_EQ(hex(init.identity.public_key), "03a107bff3ce10be1d70dd18e74bc09967e4d6309ba50d5f1ddc8664125531b8");
    EXPECT_EQ(hex(resp.identity.public_key), "cd14b37f956e953194ff7fb73b3d81dcc561d61a7538094b7c3e1a643ee5f3aa");
    EXPECT_EQ(hex(init.eph_public), "79a631eede1bf9c98f12032cdeadd0e7a079398fc786b88cc846ec89af85a51a");
    EXPECT_EQ(hex(resp.eph_public), "dc2cca31e8e43bbd91dff7e475cca3347eb478107d5bd765aba4ae4a30c35d44");
    EXPECT_EQ(init.identity.full_fingerprint(),
              "ed:42:42:ea:d4:ac:69:48:6e:bb:a1:69:49:68:b5:92:f3:cd:47:6b:24:e8:13:e7:3b:1a:be:b1:ae:bf:8a:a0");
    EXPECT_EQ(init.identity.short_fingerprint(), "ed:42:42:ea:d4:ac:69:48");
    EXPECT_EQ(init.identity.node_id, 0xed4242ead4ac6948ULL);

    // Each side puts its own values in its role's places.
    std::array<uint8_t, 64> t_init{};
    std::array<uint8_t, 64> t_resp{};
    compute_transcript(init.nonce, resp.nonce, init.identity.public_key, resp.identity.public_key, init.eph_public,
                       resp.eph_public, t_init);
    compute_transcript(init.nonce, resp.nonce, init.identity.public_key, resp.identity.public_key, init.eph_public,
                       resp.eph_public, t_resp);
    EXPECT_EQ(hex(t_init),
              "a1a16558e5833986f173db6392edc8b118bb07895de31cded89c3eea48a598b689d9f5f0931686962ac911ecb6b8571c7e8cc6"
              "d20f53c13a5e477c6f3a9d93d2");
    EXPECT_EQ(t_init, t_resp);

    std::array<uint8_t, 32> shared_i{};
    std::array<uint8_t, 32> shared_r{};
    ASSERT_TRUE(x25519_shared_nonzero(shared_i, init.eph_secret, resp.eph_public));
    ASSERT_TRUE(x25519_shared_nonzero(shared_r, resp.eph_secret, init.eph_public));
    EXPECT_EQ(hex(shared_i), "bb9c6312862aa50c61988db42bfbaf6c7c8dc070d12cb63e52c8c73747dc6b31");

    std::array<uint8_t, 64> keys_i{};
    std::array<uint8_t, 64> keys_r{};
    derive_session_keys(shared_i, t_init, true, keys_i);
    derive_session_keys(shared_r, t_resp, false, keys_r);
    const std::string k_i2r = "336885f3ca64e736b885a1bddc8741cd5a3017d72475771620b7cac0eb24af82";
    const std::string k_r2i = "6c173d0b2ec5919c035ef3a6adb77b830abf13ae33a9721496a0c975fa0c0ba9";
    EXPECT_EQ(hex(keys_i), k_i2r + k_r2i);
    EXPECT_EQ(hex(keys_r), k_r2i + k_i2r);

    std::array<uint8_t, 64> sig_resp{};
    std::array<uint8_t, 64> sig_init{};
    ASSERT_TRUE(resp.identity.sign_handshake(resp.vault.host(), kRoleResponder, t_resp, sig_resp));
    ASSERT_TRUE(init.identity.sign_handshake(init.vault.host(), kRoleInitiator, t_init, sig_init));
    EXPECT_EQ(hex(sig_resp),
              "fb0eed8c2ccc73c8a05f23ef361b5accc99e2549b174636239d9127ed88c52b1c4b1d5a963dbd9c645d5fc78c34e2fd83fa4a8"
              "69b4d5b8b890d236942821cd01");
    EXPECT_EQ(hex(sig_init),
              "ec729c046fb1f33f1fec0d1ea24e8cfb790465c1c7d60c9107b400a90fe1a22461f5cf2699219f9d5f10dc8e9544f1d2a41dd5"
              "4b93e57c2b42966346bf454b0a");
    EXPECT_TRUE(verify_auth_resp(sig_resp, resp.identity.public_key, t_init));
    EXPECT_TRUE(verify_auth_init(sig_init, init.identity.public_key, t_resp));
    // The two labels keep one role's signature from passing as the other's.
    EXPECT_FALSE(verify_auth_init(sig_resp, resp.identity.public_key, t_init));
    EXPECT_FALSE(verify_auth_resp(sig_init, init.identity.public_key, t_resp));

    ChannelState chan_i;
    ChannelState chan_r;
    chan_i.init(keys_i);
    chan_r.init(keys_r);

    ChatPayload chat;
    chat.msg_id = 1;
    chat.conv_id = 2;
    // Made in place: GCC 12 at -O2 takes the move of a variant temporary for a
    // read of the attachment members its text alternative never had.
    chat.parts.emplace_back(TextPart{"hello"});
    chat.ts = 1700000000000ULL;
    const std::string text = build_chat_message(chat);
    EXPECT_EQ(
        text,
        R"({"conv_id":2,"kind":"normal","msg_id":1,"parts":[{"text":"hello","type":"text"}],"ts":1700000000000})");
    const Bytes app =
        encode_frame_with_stream(FrameType::chat, 0, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    const Bytes envelope = seal_app_frame(chan_i, app);
    EXPECT_EQ(hex(envelope),
              "4b4d014000000000000000804b4d011000000000000000644e3c151637a90a8f3f80879c9147326d76cf656ada2e11e9c52815"
              "ccdb602378dfb8a58d4fbd1209db3d7a67315209cc239884dd2ad94194c390e73fb3ff00e1660779545d7c3773a3b7a2a20223"
              "1d4c53205c4df8dc737d3232ac50f14dc7f6c95223fe8eeacdf70bf04e9a85facd79a2bf55d8");

    OpenedAppFrame opened;
    ASSERT_TRUE(open_envelope(chan_r, std::span(envelope).subspan(kFrameHeaderSize), opened));
    EXPECT_EQ(opened.type, FrameType::chat);
    EXPECT_EQ(std::string(opened.payload.begin(), opened.payload.end()), text);

    // Counter 0 gives an all-zero nonce whatever the layout; the second frame
    // pins where the counter sits and its byte order.
    const Bytes second = seal_app_frame(chan_i, app);
    EXPECT_EQ(hex(second),
              "4b4d014000000000000000804b4d011000000000000000645919066f1693296d1f8f6cc8d0c6fe3188c6b336faa0635d4f9456"
              "607e14c93763268945c93a1ae1ed583324d132acfef7e1342a61fcae1169b08d2e1cc5c0478925c0a302af50697bfc637181"
              "447ad45d1d6577cdf50d278666081502f9f0a662f0cc387aaf6309b2353655cdc718107cc12f43");
    ASSERT_TRUE(open_envelope(chan_r, std::span(second).subspan(kFrameHeaderSize), opened));
    EXPECT_EQ(std::string(opened.payload.begin(), opened.payload.end()), text);

    // The first frame the other way goes under the responder's own send key.
    const std::string ack = build_ack(1);
    const Bytes ack_frame = encode_frame(FrameType::ack, {reinterpret_cast<const uint8_t*>(ack.data()), ack.size()});
    const Bytes back = seal_app_frame(chan_r, ack_frame);
    EXPECT_EQ(hex(back),
              "4b4d014000000000000000284b4d0111000000000000000c4db23b7e701b104554acc8fa97c0b9b1db943aac56c7aa9f1abe"
              "0f79");
    ASSERT_TRUE(open_envelope(chan_i, std::span(back).subspan(kFrameHeaderSize), opened));
    EXPECT_EQ(opened.type, FrameType::ack);
    EXPECT_EQ(std::string(opened.payload.begin(), opened.payload.end()), ack);
}

}  // namespace
