#pragma once
// Value records shared by the chat transport and the chat application.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kelvane::plugin::murmel {

// Carried by name on the wire and in the chat store.
enum MessageKind : int32_t {
    kMessageNormal = 0,
    kMessageSystem = 1,
    kMessageCommandResult = 2,
};

enum DeliveryState : int32_t {
    kDeliverySending = 0,
    kDeliverySent = 1,
    kDeliveryDelivered = 2,
    kDeliveryFailed = 3,
};

enum PeerLinkState : int32_t {
    kLinkDiscovered = 0,
    kLinkConnecting = 1,
    kLinkConnected = 2,
    kLinkSelf = 3,
};

struct Attachment {
    uint64_t blob_id = 0;
    std::string mime;
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t duration_ms = 0;
    uint64_t thumb_blob_id = 0;
    std::string text;  // image: alternative text; gif: title; file: file name
};

// The five content alternatives, in wire order.
struct TextPart {
    std::string text;
};
struct NoticePart {
    std::string text;
};
struct ImagePart {
    Attachment attachment;
};
struct GifPart {
    Attachment attachment;
};
struct FilePart {
    Attachment attachment;
};

using ContentPart = std::variant<TextPart, NoticePart, ImagePart, GifPart, FilePart>;

// The notice a received part of unknown type turns into.
inline constexpr const char* kUnsupportedContentText = "[unsupported content]";

struct ChatMessage {
    uint64_t id = 0;
    uint64_t conversation_id = 0;
    uint64_t sender_node_id = 0;
    std::string sender_name;
    int64_t created_at_ms = 0;
    int32_t kind = kMessageNormal;
    std::vector<ContentPart> parts;
    int32_t delivery_state = kDeliverySending;

    ChatMessage() = default;
    ChatMessage(const ChatMessage&) = default;
    ChatMessage& operator=(const ChatMessage&) = default;
    // A moved-from message keeps no parts and no name, whatever the library does.
    ChatMessage(ChatMessage&& other) noexcept;
    ChatMessage& operator=(ChatMessage&& other) noexcept;
    ~ChatMessage() = default;
};

struct PeerInfo {
    uint64_t node_id = 0;
    std::string display_name;
    std::string address;
    int32_t link_state = kLinkDiscovered;
    uint32_t caps = 0;
    int32_t trust_badge = 0;     // 0 none, 1 trusted, 2 blocked, 3 revoked
    int32_t identity_state = 0;  // 0 none, 1 announced only, 3 verified
    std::string fingerprint;
    uint8_t has_fingerprint = 0;
    std::string verified_fingerprint;
    std::string public_key_hex;
    int32_t permissions = 0;
};

// A peer whose session proved its key in the handshake.
inline bool is_verified(const PeerInfo& peer) {
    return !peer.verified_fingerprint.empty();
}

struct ChatRuntimeConfig {
    std::string username = "Kelvane";
    std::string room = "main";
    uint64_t node_id = 0;
    uint16_t udp_port = 43890;
    uint16_t tcp_port = 43891;
    uint32_t unknown_peer_policy = 0;  // 0 prompt, 1 auto_disconnect
    std::string fingerprint;
};

struct TypingStarted {
    uint64_t node_id = 0;
    uint64_t conversation_id = 0;
    std::string display_name;
};
struct TypingStopped {
    uint64_t node_id = 0;
    uint64_t conversation_id = 0;
};
struct TransferProgress {
    uint64_t blob_id = 0;
    uint64_t bytes_done = 0;
    uint64_t bytes_total = 0;
};
struct TransferCompleted {
    uint64_t blob_id = 0;
};
struct TransferFailed {
    uint64_t blob_id = 0;
    std::string reason;
};
// A peer says a blob is whole on its side, and no transfer under way waits
// for that: an upload given up (its connection or this run ended before the
// answer came) arrived after all, if the blob is this node's file to that peer.
struct UploadConfirmed {
    uint64_t blob_id = 0;
    uint64_t peer_node_id = 0;
};

// What this node's typing tells a peer.
using TypingEvent = std::variant<TypingStarted, TypingStopped>;

using TransportEvent =
    std::variant<TypingStarted, TypingStopped, TransferProgress, TransferCompleted, TransferFailed, UploadConfirmed>;

}  // namespace kelvane::plugin::murmel
