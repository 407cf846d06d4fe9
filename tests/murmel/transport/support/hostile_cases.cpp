/*
 * Lists the hostile inputs a host under test is played against: each case has a name, an action on
 * a HostileTarget through its session's wire and scripted peer, the ending expected, and a text
 * fragment expected with it. The cases cover framing, the decoding and checks of each handshake
 * step, the handshake deadline, and sealed envelopes after establishment. hostile_cases hands out
 * the list, and PrintTo lets gtest show a case by its name.
 */
#include "murmel/transport/support/hostile_cases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"

namespace murmel_testkit {

namespace {

namespace murmel = kelvane::plugin::murmel;
namespace FrameType = kelvane::plugin::murmel::FrameType;

// A frame header with nothing after it: the magic bytes first, 1 in byte 2, the type in byte 3 and
// the payload length big-endian from offset 8, with every other byte left zero.
murmel::Bytes header_only(uint8_t type, uint32_t length, char m0 = 'K', char m1 = 'M') {
    murmel::Bytes bytes(murmel::kFrameHeaderSize, 0);
    bytes[0] = static_cast<uint8_t>(m0);
    bytes[1] = static_cast<uint8_t>(m1);
    bytes[2] = 1;
    bytes[3] = type;
    murmel::put_u32_be(bytes.data() + 8, length);
    return bytes;
}

// An auth_complete payload built around a chosen signature text, for the cases whose signature is
// malformed.
std::string complete_with_signature(const std::string& sig_hex) {
    return murmel::build_auth_complete(sig_hex);
}

const std::vector<HostileCase> kCases = {
    {"bad_magic", [](HostileTarget& r) { r.session.send(header_only(FrameType::ping, 0, 'X', 'Y')); }, "bad_magic", ""},
    {"payload_65537_closes_before_payload",
     [](HostileTarget& r) { r.session.send(header_only(FrameType::pong, 65537)); }, "oversized_payload", ""},
    {"payload_65536_is_accepted",
     [](HostileTarget& r) {
         // A whole frame of the largest size is framed and ignored; the
         // handshake that follows it still works.
         auto frame = header_only(0x7E, 65536);
         // Appends the 65536 payload bytes the header announces so that the frame is whole, unlike
         // the 65537 case, which sends only a header because its close must come before any
         // payload.
         frame.resize(frame.size() + 65536, 0x5A);
         ASSERT_TRUE(r.session.send(frame));
         ASSERT_TRUE(r.session.establish());
         r.session.wire.close();
     },
     "remote_close", "rekey old=0x"},
    {"wrong_hello_version",
     [](HostileTarget& r) {
         auto hello = r.session.peer.hello();
         // Only the version differs from a valid hello, and the expected reason is a decode
         // failure.
         hello.v = 2;
         r.session.wire.send_frame(FrameType::auth_hello, murmel::build_auth_hello(hello));
     },
     "auth_failed", "] auth_failed reason=decode_failed"},
    {"non_hex_public_key",
     [](HostileTarget& r) {
         auto hello = r.session.peer.hello();
         // Replaces the key with 64 characters that are not hex digits.
         hello.pk = std::string(64, 'z');
         r.session.wire.send_frame(FrameType::auth_hello, murmel::build_auth_hello(hello));
     },
     "auth_failed", "] auth_failed reason=pubkey_hex_decode_failed"},
    {"upper_case_fingerprint",
     [](HostileTarget& r) {
         auto hello = r.session.peer.hello();
         // The fingerprint's letters are upper-cased; the expected reason shows this is refused at
         // hex decoding.
         for (auto& c : hello.fp) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         r.session.wire.send_frame(FrameType::auth_hello, murmel::build_auth_hello(hello));
     },
     "auth_failed", "] auth_failed reason=fingerprint_hex_decode_failed"},
    {"bad_signature",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.hello_and_response(r.session.peer.hello()));
         // A real signature of this key, over another transcript.
         r.session.peer.transcript[7] ^= 0x01;
         r.session.wire.send_frame(FrameType::auth_complete, r.session.peer.complete());
     },
     "auth_failed", "] auth_failed reason=complete_sig_verify_failed"},
    {"short_signature",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.hello_and_response(r.session.peer.hello()));
         // 126 hex characters fail when the complete itself is decoded, while the 128 non-hex
         // characters of the next case get past that and fail only when the signature is decoded.
         r.session.wire.send_frame(FrameType::auth_complete, complete_with_signature(std::string(126, 'a')));
     },
     "auth_failed", "] auth_failed reason=complete_decode_failed"},
    {"non_hex_signature",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.hello_and_response(r.session.peer.hello()));
         r.session.wire.send_frame(FrameType::auth_complete, complete_with_signature(std::string(128, 'g')));
     },
     "auth_failed", "] auth_failed reason=complete_sig_decode_failed"},
    {"all_zero_ephemeral_key",
     [](HostileTarget& r) {
         // Zeroed before the hello and response are exchanged, so the complete that follows is
         // built with it.
         r.session.peer.ephemeral_public.fill(0);
         ASSERT_TRUE(r.session.hello_and_response(r.session.peer.hello()));
         r.session.wire.send_frame(FrameType::auth_complete, r.session.peer.complete());
     },
     "auth_failed", "] auth_failed reason=complete_x25519_zero"},
    {"silence_until_the_deadline", [](HostileTarget&) {}, "auth_timeout", "inbound_accepted", 1.0, true},
    {"trickle_until_the_deadline",
     [](HostileTarget& r) {
         // One byte of a valid hello per second: received bytes must not
         // push the handshake deadline back.
         auto frame = murmel::encode_frame(FrameType::auth_hello, [&] {
             auto text = murmel::build_auth_hello(r.session.peer.hello());
             return murmel::Bytes(text.begin(), text.end());
         }());
         size_t sent = 0;
         // The loop ends once the host has closed, so the cap of 30 bytes is never reached.
         while (!r.closed() && sent < 30) {
             ASSERT_TRUE(r.session.send(murmel::Bytes{frame[sent++]}));
             // After byte n the clock reads n seconds: accepted at 1 s, the 15 s deadline falls at
             // 16 s, and the first tick past it, at 17 s, follows the 17th byte.
             r.tick(1.0);
         }
         // Accepted in the first tick (clock 1 s); closed on the first tick
         // more than 15 s after that, however many bytes came meanwhile.
         ASSERT_EQ(sent, 17u);
     },
     "auth_timeout", "", 1.0, true},
    {"clear_application_frame_after_establishment",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.establish());
         // A chat frame sent in the clear after establishment, which the host ends the session
         // over as a protocol violation.
         r.session.wire.send_frame(FrameType::chat, R"({"msg_id":1})");
     },
     "goodbye_received", "protocol_violation clear_app_frame"},
    {"goodbye_frame",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.establish());
         r.session.wire.send_frame(FrameType::goodbye, "");
     },
     "goodbye_received", ""},
    {"sealed_payload_too_short",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.establish());
         auto envelope = r.session.peer.seal(FrameType::chat, "");
         envelope.pop_back();  // 27 payload bytes
         // Rewriting the header length to match keeps the frame well framed, so only the envelope
         // check can refuse it.
         murmel::put_u32_be(envelope.data() + 8, 27);
         r.session.send(envelope);
     },
     "goodbye_received", "protocol_violation bad_envelope"},
    {"replayed_envelope",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.establish());
         auto envelope = r.session.peer.seal(FrameType::chat, "once");
         r.session.send(envelope);
         // The same envelope sent twice; the expected fault shows that the repeat is refused.
         r.session.send(envelope);
     },
     "goodbye_received", "protocol_violation bad_envelope"},
    {"reordered_envelopes",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.establish());
         auto first = r.session.peer.seal(FrameType::chat, "first");
         auto second = r.session.peer.seal(FrameType::chat, "second");
         // Sent in the reverse of the order they were sealed in, which the host refuses as a bad
         // envelope.
         r.session.send(second);
         r.session.send(first);
     },
     "goodbye_received", "protocol_violation bad_envelope"},
    {"bit_flipped_ciphertext",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.establish());
         auto envelope = r.session.peer.seal(FrameType::chat, "hello there");
         // One bit of the last byte is flipped, so the sealed bytes no longer match what was
         // sealed.
         envelope.back() ^= 0x04;
         r.session.send(envelope);
     },
     "goodbye_received", "protocol_violation bad_envelope"},
    {"bit_flipped_inner_header",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.establish());
         auto envelope = r.session.peer.seal(FrameType::chat, "hello there");
         envelope[murmel::kFrameHeaderSize + 7] ^= 0x01;  // inner stream id
         r.session.send(envelope);
     },
     "goodbye_received", "protocol_violation bad_envelope"},
    {"sealed_non_application_type",
     [](HostileTarget& r) {
         ASSERT_TRUE(r.session.establish());
         // A properly sealed ping: per the expected fault, only application types may travel
         // sealed.
         r.session.send(r.session.peer.seal(FrameType::ping, ""));
     },
     "goodbye_received", "protocol_violation bad_envelope"},
};

}  // namespace

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<HostileCase>& hostile_cases() {
    return kCases;
}

}  // namespace murmel_testkit
