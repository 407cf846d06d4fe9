#pragma once
// JSON payloads of the session frames and the content-parts codec.
//
// Writers produce compact JSON with keys in ascending byte order; invalid UTF-8
// in a text is replaced, never fatal. Readers never stop the program: text that
// is not JSON, a payload that is not an object, or a known key holding the
// wrong JSON type (or a number outside its field's range) makes them return
// false. They fill the output field by field first, so it holds what was read
// also when the result is false.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

// Capability bits every handshake and announce carries (2: takes typing
// notices). 8: answers a finished incoming attachment with a blob_complete of
// its own, or a blob_cancel, so the sender learns whether the file arrived; a
// peer without it is never sent such an answer, nor waited for.
inline constexpr uint32_t kCapsFileReceipts = 8;
// 16: after a session ended on purpose to be made again, only the side with
// the smaller node id dials, and the other waits for it; a peer without it
// dials at once whichever side it is, and is only waited for.
inline constexpr uint32_t kCapsOneRedial = 16;
inline constexpr uint32_t kProtocolCaps = 7 | kCapsFileReceipts | kCapsOneRedial;

struct AuthHello {
    uint8_t v = 1;
    std::string name;
    std::string pk;     // 64 hex characters
    std::string nonce;  // 64 hex characters
    std::string epk;    // 64 hex characters
    uint32_t caps = 0;
    uint16_t tcp_port = 0;
    std::string fp;  // full fingerprint, written also when empty
};

struct AuthResponse {
    uint8_t v = 1;
    std::string name;
    std::string pk;
    std::string nonce;
    std::string epk;
    uint32_t caps = 0;
    std::string fp;
    std::string sig;  // 128 hex characters
};

struct ChatPayload {
    uint64_t msg_id = 0;
    uint64_t conv_id = 0;
    int32_t kind = kMessageNormal;
    std::vector<ContentPart> parts;
    uint64_t ts = 0;
};

// The payload that carries a chat message: its id, conversation, kind, parts
// and creation time (the sender's name does not travel).
ChatPayload chat_payload_of(const ChatMessage& message);

struct TypingPayload {
    uint64_t conv_id = 0;
    uint64_t node_id = 0;
    std::string display_name;
};

struct BlobOffer {
    uint64_t msg_id = 0;
    uint64_t conv_id = 0;
    uint64_t blob_id = 0;
    std::string filename;
    std::string mime_type;
    uint64_t byte_size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t duration_ms = 0;
};

struct BlobReason {
    uint64_t blob_id = 0;
    std::string reason;
};

// Wire names of MessageKind; unknown names read as normal.
const char* message_kind_name(int32_t kind);
int32_t message_kind_from_name(std::string_view name);

std::string build_auth_hello(const AuthHello& hello);
std::string build_auth_response(const AuthResponse& response);
std::string build_auth_complete(std::string_view sig);
std::string build_chat_message(const ChatPayload& chat);
std::string build_ack(uint64_t msg_id);
std::string build_typing_start(const TypingPayload& typing);
std::string build_typing_stop(const TypingPayload& typing);  // the name is not written
std::string build_blob_offer(const BlobOffer& offer);
std::string build_blob_id(uint64_t blob_id);
std::string build_blob_reason(const BlobReason& reason);
std::string build_content_parts(const std::vector<ContentPart>& parts);
// The payload of a goodbye whose sender ends the session only to open a new
// one at once: its peer keeps what it is asked to send meanwhile and dials
// again without waiting. A goodbye without it ends the session as any other.
std::string build_goodbye_reconnect();

[[nodiscard]] bool parse_auth_hello(std::string_view text, AuthHello& out);
[[nodiscard]] bool parse_auth_response(std::string_view text, AuthResponse& out);
[[nodiscard]] bool parse_auth_complete(std::string_view text, std::string& sig);
[[nodiscard]] bool parse_chat_message(std::string_view text, ChatPayload& out);
[[nodiscard]] bool parse_ack(std::string_view text, uint64_t& msg_id);
[[nodiscard]] bool parse_typing_start(std::string_view text, TypingPayload& out);
[[nodiscard]] bool parse_typing_stop(std::string_view text, TypingPayload& out);
[[nodiscard]] bool parse_blob_offer(std::string_view text, BlobOffer& out);
[[nodiscard]] bool parse_blob_id(std::string_view text, uint64_t& blob_id);
[[nodiscard]] bool parse_blob_reason(std::string_view text, BlobReason& out);
// Whether a goodbye's payload is the one of build_goodbye_reconnect.
[[nodiscard]] bool goodbye_says_reconnect(std::string_view text);

// False, with `out` untouched, when the text is not a JSON array. Otherwise
// `out` is replaced by one part per element; an element that is not an object,
// has an unknown "type" or a field of the wrong JSON type becomes the notice
// "[unsupported content]".
[[nodiscard]] bool parse_content_parts(std::string_view text, std::vector<ContentPart>& out);

}  // namespace kelvane::plugin::murmel
