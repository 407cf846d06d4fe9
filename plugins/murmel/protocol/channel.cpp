/*
 * Encrypts and authenticates traffic for one session with libsodium XChaCha20-Poly1305.
 * ChannelState holds a send key and a receive key, each with its own counter, and the counter
 * becomes the nonce. init must run before seal or open. Both ends stay in step only if every
 * sealed frame is opened exactly once and in order. seal_app_frame wraps an encoded application
 * frame in a sealed-type envelope, with the inner header authenticated but left readable.
 * open_envelope checks that envelope, decrypts it and returns the inner type, stream and payload.
 */
#include "murmel/protocol/channel.h"

#include <sodium.h>

#include <cstring>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/sodium_once.h"

namespace kelvane::plugin::murmel {

namespace {

using Nonce = std::array<uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES>;
static_assert(sizeof(Nonce) == 24);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kSealTagSize);

// Sixteen zero bytes, then the counter big-endian.
Nonce counter_nonce(uint64_t counter) {
    Nonce nonce{};
    // Counter 258 gives 22 zero bytes followed by 01 02.
    put_u64_be(nonce.data() + 16, counter);
    return nonce;
}

}  // namespace

ChannelState::~ChannelState() {
    wipe();
}

ChannelState::ChannelState(ChannelState&& other) noexcept
    : send_key(other.send_key),
      send_counter(other.send_counter),
      recv_key(other.recv_key),
      recv_counter(other.recv_counter),
      established(other.established) {
    // The source is wiped so the keys live in one object only.
    other.wipe();
}

ChannelState& ChannelState::operator=(ChannelState&& other) noexcept {
    if (this != &other) {
        // The old keys are wiped before they are overwritten.
        wipe();
        send_key = other.send_key;
        send_counter = other.send_counter;
        recv_key = other.recv_key;
        recv_counter = other.recv_counter;
        established = other.established;
        other.wipe();
    }
    return *this;
}

void ChannelState::init(std::span<const uint8_t, 64> keys) {
    sodium_ready();
    // The first 32 bytes become the send key and the next 32 the receive key; both counters
    // restart at zero.
    std::memcpy(send_key.data(), keys.data(), 32);
    std::memcpy(recv_key.data(), keys.data() + 32, 32);
    send_counter = 0;
    recv_counter = 0;
    established = 1;
}

void ChannelState::wipe() {
    secure_wipe(send_key.data(), send_key.size());
    secure_wipe(recv_key.data(), recv_key.size());
    send_counter = 0;
    recv_counter = 0;
    established = 0;
}

Bytes ChannelState::seal(const uint8_t* plaintext, size_t length, const uint8_t* ad, size_t ad_length) {
    Nonce nonce = counter_nonce(send_counter);
    // The counter moves on before encrypting, so no nonce is used twice under one key.
    ++send_counter;
    // For a 10-byte plaintext the result is 26 bytes: the tag in bytes 0 to 15 and the ciphertext
    // after it.
    Bytes sealed(kSealTagSize + length);
    unsigned long long tag_length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(sealed.data() + kSealTagSize, sealed.data(), &tag_length,
                                                        plaintext, length, ad, ad_length, nullptr, nonce.data(),
                                                        send_key.data());
    secure_wipe(nonce.data(), nonce.size());
    return sealed;
}

bool ChannelState::open(const uint8_t* sealed, size_t length, const uint8_t* ad, size_t ad_length, Bytes& out) {
    out.clear();
    // Exactly 16 bytes opens to an empty plaintext.
    if (length < kSealTagSize) return false;
    out.resize(length - kSealTagSize);
    Nonce nonce = counter_nonce(recv_counter);
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt_detached(out.data(), nullptr, sealed + kSealTagSize,
                                                                       length - kSealTagSize, sealed, ad, ad_length,
                                                                       nonce.data(), recv_key.data());
    secure_wipe(nonce.data(), nonce.size());
    if (rc != 0) {
        out.clear();
        return false;
    }
    // The counter advances only on success, so a corrupt or forged frame leaves the next genuine
    // one still openable.
    ++recv_counter;
    return true;
}

Bytes seal_app_frame(ChannelState& channel, std::span<const uint8_t> app_frame) {
    if (app_frame.size() < kFrameHeaderSize) return {};
    const size_t n = app_frame.size() - kFrameHeaderSize;
    // Like the frame encoders: no envelope whose header would lie about its length.
    if (n > UINT32_MAX - kEnvelopeOverhead) return {};
    // The inner header is the associated data: it is authenticated but not encrypted.
    Bytes sealed = channel.seal(app_frame.data() + kFrameHeaderSize, n, app_frame.data(), kFrameHeaderSize);
    FrameHeader outer;
    outer.type = FrameType::sealed;
    outer.payload_length = static_cast<uint32_t>(kEnvelopeOverhead + n);
    // For a 5-byte payload the envelope is 12 + 12 + 16 + 5 = 45 bytes, and the outer length field
    // is 33.
    Bytes envelope(kFrameHeaderSize + kFrameHeaderSize + sealed.size());
    outer.encode(envelope.data());
    std::memcpy(envelope.data() + kFrameHeaderSize, app_frame.data(), kFrameHeaderSize);
    std::memcpy(envelope.data() + 2 * kFrameHeaderSize, sealed.data(), sealed.size());
    return envelope;
}

bool open_envelope(ChannelState& channel, std::span<const uint8_t> envelope_payload, OpenedAppFrame& out) {
    if (channel.established == 0 || envelope_payload.size() < kEnvelopeOverhead) return false;
    const uint8_t* inner = envelope_payload.data();
    Bytes plaintext;
    if (!channel.open(inner + kFrameHeaderSize, envelope_payload.size() - kFrameHeaderSize, inner, kFrameHeaderSize,
                      plaintext)) {
        return false;
    }
    FrameHeader header;
    // The inner header is parsed only after authentication has succeeded, so a tampered header has
    // already failed.
    if (!FrameHeader::decode(inner, header)) return false;
    if (!is_app_frame_type(header.type)) return false;
    out.type = header.type;
    out.stream_id = header.stream_id;
    out.payload = std::move(plaintext);
    return true;
}

}  // namespace kelvane::plugin::murmel
