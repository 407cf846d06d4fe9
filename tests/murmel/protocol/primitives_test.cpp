// Known-answer vectors for the primitives, called the way the protocol calls them.

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <string>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/handshake_crypto.h"
#include "tests/murmel/protocol/test_support.h"

namespace {

using namespace kelvane::plugin::murmel;
using murmel_test::hex;
using murmel_test::unhex;

// Decodes a hex text into exactly N bytes. hex_decode only accepts exactly 2*N digits, so arr<32>
// needs 64 digits. A bad text is reported as a non-fatal failure that names the text, and the test
// goes on with the zero-filled array.
template <size_t N>
std::array<uint8_t, N> arr(std::string_view text) {
    std::array<uint8_t, N> out{};
    EXPECT_TRUE(hex_decode(text, out.data(), N)) << text;
    return out;
}

// One known-answer case, with every field given as hex text. The message text may be empty, which
// gives a zero-length message.
struct Ed25519Vector {
    const char* name;
    const char* seed;
    const char* public_key;
    const char* message;
    const char* signature;
};

// RFC 8032 section 7.1, tests 1 and 2.
const Ed25519Vector kEd25519Vectors[] = {
    {"rfc8032_test1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"rfc8032_test2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
};

// Ed25519 signing is deterministic, so the exact signature can be compared, not just checked for
// validity. Each vector derives the key pair from its seed, checks the public key and the
// signature, then checks that a changed signature and a changed message are both refused.
TEST(Ed25519Vectors, KeyPairSignatureAndVerification) {
    for (const auto& v : kEd25519Vectors) {
        SCOPED_TRACE(v.name);
        const auto seed = arr<32>(v.seed);
        // The seed is passed as a separate copy so the test can prove afterwards that key
        // derivation did not wipe or change the caller's buffer.
        auto seed_copy = seed;
        std::array<uint8_t, 32> pk{};
        std::array<uint8_t, 64> sk{};
        // sk is the 64-byte form that ed25519_sign takes. The public key is checked from pk alone.
        ed25519_key_pair_from_seed(seed_copy, pk, sk);
        EXPECT_EQ(seed_copy, seed) << "the caller's seed must be left as it was";
        EXPECT_EQ(hex(pk), v.public_key);

        const Bytes msg = unhex(v.message);
        std::array<uint8_t, 64> sig{};
        ed25519_sign(sig, sk, msg.data(), msg.size());
        EXPECT_EQ(hex(sig), v.signature);
        EXPECT_TRUE(ed25519_verify(sig, pk, msg.data(), msg.size()));

        auto bad = sig;
        // Flipping a single bit in byte 5 of the signature must be enough to make verification
        // fail.
        bad[5] ^= 0x01;
        EXPECT_FALSE(ed25519_verify(bad, pk, msg.data(), msg.size()));
        // 0x73 differs from both vector messages: the first is empty and the second is the single
        // byte 0x72. So this checks a valid signature against the wrong message.
        const uint8_t other = 0x73;
        EXPECT_FALSE(ed25519_verify(sig, pk, &other, 1));
    }
}

// x25519_shared_nonzero multiplies the scalar by the peer's u-coordinate and reports success.
// ASSERT stops the test before the hex comparison if the call refuses.
TEST(X25519Vectors, Rfc7748Section5_2) {
    const auto scalar = arr<32>("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
    const auto u = arr<32>("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c");
    std::array<uint8_t, 32> out{};
    ASSERT_TRUE(x25519_shared_nonzero(out, scalar, u));
    EXPECT_EQ(hex(out), "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
}

// x25519_public_key derives each side's public value from its secret. Each side then combines its
// own secret with the other's public value.
TEST(X25519Vectors, Rfc7748Section6_1DiffieHellman) {
    const auto alice = arr<32>("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
    const auto bob = arr<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    std::array<uint8_t, 32> alice_pub{};
    std::array<uint8_t, 32> bob_pub{};
    x25519_public_key(alice, alice_pub);
    x25519_public_key(bob, bob_pub);
    EXPECT_EQ(hex(alice_pub), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(hex(bob_pub), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    std::array<uint8_t, 32> k1{};
    std::array<uint8_t, 32> k2{};
    ASSERT_TRUE(x25519_shared_nonzero(k1, alice, bob_pub));
    ASSERT_TRUE(x25519_shared_nonzero(k2, bob, alice_pub));
    EXPECT_EQ(hex(k1), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // Both directions must yield the same 32 bytes. This is the Diffie-Hellman agreement that the
    // handshake relies on.
    EXPECT_EQ(k1, k2);
}

// For these peer keys the call must return false and leave the output all zero.
TEST(X25519Vectors, SmallOrderPeerKeysAreRefusedAndOutputWiped) {
    const auto secret = arr<32>("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
    // The zero point and the point of order 1 (u = 1) both give an all-zero secret.
    const char* small_order[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0100000000000000000000000000000000000000000000000000000000000000",
    };
    for (const char* peer_hex : small_order) {
        SCOPED_TRACE(peer_hex);
        std::array<uint8_t, 32> out{};
        // The buffer is pre-filled with 0xEE, so the all-zero check below proves the function
        // wiped it. A zero-initialised buffer could not show that.
        out.fill(0xEE);
        EXPECT_FALSE(x25519_shared_nonzero(out, secret, arr<32>(peer_hex)));
        EXPECT_EQ(out, (std::array<uint8_t, 32>{}));
    }
}

// draft-irtf-cfrg-xchacha-03 appendix A.3.1. The channel keeps libsodium's
// detached tag and writes it before the ciphertext; that layout is checked
// against an independent implementation in the golden handshake test.
TEST(XChaCha20Poly1305Vectors, DraftA3_1) {
    // sodium_init returns 0, or 1 when libsodium is already set up, and -1 on failure. It must
    // succeed because this test calls libsodium directly rather than through the protocol
    // wrappers.
    ASSERT_GE(sodium_init(), 0);
    const auto key = arr<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const auto nonce = arr<24>("404142434445464748494a4b4c4d4e4f5051525354555657");
    const Bytes ad = unhex("50515253c0c1c2c3c4c5c6c7");
    const std::string pt =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
        "be it.";
    // In detached mode the ciphertext is exactly as long as the plaintext, because the 16-byte tag
    // goes into its own buffer.
    Bytes ct(pt.size());
    std::array<uint8_t, 16> tag{};
    unsigned long long tag_len = 0;
    // The nullptr is the unused nsec argument. The output order is ciphertext, tag and tag length,
    // followed by the plaintext, the additional data, the nonce and the key.
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(ct.data(), tag.data(), &tag_len,
                                                        reinterpret_cast<const uint8_t*>(pt.data()), pt.size(),
                                                        ad.data(), ad.size(), nullptr, nonce.data(), key.data());
    EXPECT_EQ(hex(ct),
              "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6"
              "708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c9763"
              "7da9768812f615c68b13b52e");
    EXPECT_EQ(hex(tag), "c0875924c1c7987947deafd8780acf49");
}

// Keyed BLAKE2b with a 32-byte output is its own function (the output length
// is part of the parameter block), so these come from Python's
// hashlib.blake2b(data, key=key, digest_size=32), not from truncating the
// 64-byte blake2b-kat values. The last case is the first keyed blake2b-kat
// entry, which confirms the same reference.
TEST(Blake2bKeyedVectors, ArgumentOrderOutInKey) {
    // The hashes here come straight from libsodium, so it must be initialised first.
    ASSERT_GE(sodium_init(), 0);
    Bytes key64(64);
    // key64 holds the bytes 0, 1, ..., 63, and key32 holds the first 32 of them. This shows that
    // the key length is honoured.
    for (size_t i = 0; i < 64; ++i) key64[i] = static_cast<uint8_t>(i);
    Bytes key32(key64.begin(), key64.begin() + 32);
    struct Case {
        Bytes key;
        Bytes data;
        size_t out_len;
        const char* expected;
    };
    const Case cases[] = {
        {key64, {}, 32, "2fa9fbd9be36437de204e139e97d402bce68c828f43391608c891b5faed8a98a"},
        {key64, {0, 1, 2}, 32, "3e57c5ab79418defd6e252719a380096d9abf1901db38e0be7d404eb7206c0dc"},
        {key32, {'a', 'b', 'c'}, 32, "d63a32d3e44738d7907f964316c241adaba0abfeabc32349677578a15a203f7f"},
        {key64,
         {},
         64,
         "10ebb67700b1868efb4417987acf4690ae9d972fb7a590c2f02871799aaa4786b5e996e8f0f4eb981fc214b005f42d2ff4233499391"
         "653df7aefcbc13fc51568"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Bytes out(c.out_len);
        // crypto_generichash takes the output, its length, the input, its length, the key and the
        // key length, and returns 0 on success. out.size() chooses the digest length, which is
        // part of the parameter block.
        ASSERT_EQ(crypto_generichash(out.data(), out.size(), c.data.data(), c.data.size(), c.key.data(), c.key.size()),
                  0);
        EXPECT_EQ(hex(out), c.expected);
    }
}

TEST(Sha512Vectors, Abc) {
    std::array<uint8_t, 64> out{};
    const uint8_t abc[] = {'a', 'b', 'c'};
    // sizeof abc is 3 because the array is built from single characters with no terminating zero.
    // So exactly "abc" is hashed, and the wrapper takes the output first.
    sha512(out, abc, sizeof abc);
    EXPECT_EQ(hex(out),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423"
              "643ce80e2a9ac94fa54ca49f");
}

TEST(HexTexts, EncodeDecodeAndColonForms) {
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x7b};
    // The encoding is lowercase even though the input constants use uppercase hex digits.
    EXPECT_EQ(hex_encode(bytes, 4), "0aff007b");
    EXPECT_EQ(format_colon_hex(bytes, 1), "0a");
    EXPECT_EQ(format_colon_hex(bytes, 4), "0a:ff:00:7b");
    // Zero bytes give an empty text, and one byte gives two digits with no colon.
    EXPECT_EQ(format_colon_hex(bytes, 0), "");

    struct Case {
        const char* text;
        bool ok;
    };
    // Decoding into 4 bytes accepts any mix of letter case. It refuses 7 digits (odd length), 9
    // digits (too long), a non-hex digit, an embedded space and an empty text.
    const Case cases[] = {{"0aff007b", true},   {"0AFF007B", true},  {"0aFf007B", true},  {"0aff007", false},
                          {"0aff007b0", false}, {"0aff0g7b", false}, {"0aff 07b", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[4] = {};
        EXPECT_EQ(hex_decode(c.text, out, 4), c.ok);
        if (c.ok) {
            // The decoded bytes are compared only on success, because the contents of out after a
            // refusal are not checked.
            EXPECT_EQ(0, std::memcmp(out, bytes, 4));
        }
    }
}

TEST(Fingerprints, FullAndShortFormsAndNodeIdRule) {
    std::array<uint8_t, 32> fp{};
    // The bytes run 0xE0 to 0xFF, so every position is different and any misordering would show
    // up.
    for (size_t i = 0; i < fp.size(); ++i) fp[i] = static_cast<uint8_t>(0xE0 + i);
    const std::string full = format_fingerprint(fp);
    // The full form is 32 bytes of two digits each plus 31 colons: 64 + 31 = 95 characters.
    EXPECT_EQ(full.size(), 95u);
    // The short form is the first 8 bytes: 16 digits plus 7 colons = 23 characters, the same as
    // the start of the full form.
    EXPECT_EQ(format_short_fingerprint(fp), full.substr(0, 23));
    EXPECT_EQ(format_short_fingerprint(fp), "e0:e1:e2:e3:e4:e5:e6:e7");
    // The node id reads the first 8 bytes big-endian, so byte 0 (0xE0) becomes the top byte.
    EXPECT_EQ(node_id_from_fingerprint(fp), 0xe0e1e2e3e4e5e6e7ULL);

    std::array<uint8_t, 32> zero_head{};
    zero_head[8] = 0x55;
    // When the first eight bytes are all zero, the id comes out as 1 instead of 0. Setting byte 8
    // to 0x55 shows that later bytes are not used.
    EXPECT_EQ(node_id_from_fingerprint(zero_head), 1u);

    // Fingerprint of the RFC 8032 test 1 key: SHA-512 over the 32 key bytes.
    const auto pk = arr<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    std::array<uint8_t, 64> digest{};
    sha512(digest, pk.data(), pk.size());
    std::array<uint8_t, 32> fpk{};
    fingerprint_bytes(pk, fpk);
    // fingerprint_bytes must equal the first 32 bytes of the SHA-512 digest of the public key.
    EXPECT_EQ(0, std::memcmp(fpk.data(), digest.data(), 32));
    // Deriving the node id from the key directly and going through the fingerprint must agree.
    EXPECT_EQ(node_id_from_public_key(pk), node_id_from_fingerprint(fpk));
}

TEST(Fingerprints, EitherTextFormGivesTheNodeId) {
    std::array<uint8_t, 32> fp{};
    for (size_t i = 0; i < fp.size(); ++i) fp[i] = static_cast<uint8_t>(0xE0 + i);
    // The text parser accepts either the full or the short colon form, and it reads only the first
    // eight groups.
    EXPECT_EQ(node_id_from_fingerprint_text(format_fingerprint(fp)), 0xe0e1e2e3e4e5e6e7ULL);
    EXPECT_EQ(node_id_from_fingerprint_text(format_short_fingerprint(fp)), 0xe0e1e2e3e4e5e6e7ULL);
    EXPECT_EQ(node_id_from_fingerprint_text("E0:E1:E2:E3:E4:E5:E6:E7"), 0xe0e1e2e3e4e5e6e7ULL);
    // The all-zero head maps to 1 here too, matching the rule for the byte form.
    EXPECT_EQ(node_id_from_fingerprint_text("00:00:00:00:00:00:00:00"), 1u);
    // Refused texts: empty, seven groups, a one-digit last group, no colons, a non-hex group, and
    // dashes as separators. Each is refused by returning an empty optional.
    for (const char* bad : {"", "e0:e1:e2:e3:e4:e5:e6", "e0:e1:e2:e3:e4:e5:e6:e", "e0e1e2e3e4e5e6e7",
                            "e0:e1:e2:e3:e4:e5:e6:zz", "e0-e1-e2-e3-e4-e5-e6-e7"})
        EXPECT_FALSE(node_id_from_fingerprint_text(bad).has_value()) << bad;
}

}  // namespace
